// Spool files on Windows: a randomly named file opened delete-on-close, so it goes when
// its handle does, a crash included. The handle is kept as a C runtime descriptor.
#include <windows.h>
#include <io.h>

#include <fcntl.h>

#include "platform/spool_file.hpp"
#include "platform/windows/windows_support.hpp"
#include "util/secure_random.hpp"

namespace vorn::platform {

namespace {

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

}  // namespace

Result<SpoolFile> SpoolFile::create(const std::filesystem::path& folder) {
  const std::string tag = random_text(system_random(), 16, "abcdefghijklmnopqrstuvwxyz0123456789");
  const std::filesystem::path file = folder / wide_text(".spool-" + tag);
  OwnerOnlySecurity security;
  HANDLE handle = CreateFileW(system_path(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, security.attributes(),
                              CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windows_status(GetLastError(), "create spool file in", folder);
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return Status::io_error("create spool file in " + utf8_text(folder.native()) + ": no descriptor left");
  }
  return SpoolFile(descriptor);
}

SpoolFile::SpoolFile(SpoolFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) _close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

SpoolFile::~SpoolFile() {
  if (descriptor_ >= 0) _close(descriptor_);
}

Status SpoolFile::write_at(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle_of(descriptor_), bytes.data(), chunk, &written, &at)) {
      return windows_status(GetLastError(), "write", "spool file");
    }
    bytes.remove_prefix(written);
    offset += written;
  }
  return Status::ok();
}

Status SpoolFile::read_at(std::uint64_t offset, char* out, std::size_t length) const {
  while (length > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    if (!ReadFile(handle_of(descriptor_), out, chunk, &got, &at)) {
      return windows_status(GetLastError(), "read", "spool file");
    }
    if (got == 0) return Status::io_error("read spool file: it ends early");
    out += got;
    length -= got;
    offset += got;
  }
  return Status::ok();
}

}  // namespace vorn::platform
