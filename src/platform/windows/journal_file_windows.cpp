// The job journal on Windows: an exclusive lock on one byte far past any content, held
// for as long as the job runs, stands for the Linux flock: a second instance cannot
// claim or recreate the journal, while readers still read it and the lock goes with the
// handle, a killed process included. The handle is kept as a C runtime descriptor.
#include <windows.h>
#include <io.h>

#include <fcntl.h>

#include <string>
#include <utility>

#include "platform/journal_file.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// No DELETE access: an opener that does not share deletion (the C runtime's) could not
// read the journal while it is held. remove() deletes by path, still holding it.
constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Takes the lock byte at once or fails; the byte lies beyond any journal's length, so
// the lock never stands in the way of reading or writing the content.
bool lock_journal(HANDLE file) {
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFE;
  where.OffsetHigh = 0x7FFFFFFF;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != FALSE;
}

std::uint64_t size_of(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Zeros over every byte the file holds, flushed: a removed journal leaves no job's
// paths in the blocks it had.
void overwrite_with_zeros(HANDLE file) {
  const std::string zeros(64 * 1024, '\0');
  const std::uint64_t size = size_of(file);
  for (std::uint64_t at = 0; at < size;) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD length = static_cast<DWORD>(std::min<std::uint64_t>(size - at, zeros.size()));
    DWORD written = 0;
    if (!WriteFile(file, zeros.data(), length, &written, &where) || written == 0) break;
    at += written;
  }
  FlushFileBuffers(file);
}

Result<int> as_descriptor(HANDLE file, const std::filesystem::path& path) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    return Status::io_error("open " + utf8_text(path.native()) + ": no descriptor left");
  }
  return descriptor;
}

}  // namespace

Result<JournalFile> JournalFile::create(const std::filesystem::path& path) {
  // Held before it is emptied: a live journal of another instance is never cut.
  OwnerOnlySecurity security;
  HANDLE file = CreateFileW(system_path(path).c_str(), kAccess, kSharing, security.attributes(), OPEN_ALWAYS,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windows_status(GetLastError(), "create", path);
  if (!lock_journal(file)) {
    const Status failed = windows_status(GetLastError(), "lock", path);
    CloseHandle(file);
    return failed;
  }
  // A journal left behind (its record could not be stored) is emptied only once its
  // bytes are zeros.
  overwrite_with_zeros(file);
  FILE_END_OF_FILE_INFO empty{};
  if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &empty, sizeof empty)) {
    const Status failed = windows_status(GetLastError(), "empty", path);
    CloseHandle(file);
    return failed;
  }
  Result<int> descriptor = as_descriptor(file, path);
  if (!descriptor.is_ok()) return descriptor.status();
  return JournalFile(descriptor.value(), path);
}

Result<std::optional<JournalFile>> JournalFile::claim_existing(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(system_path(path).c_str(), kAccess, kSharing, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::optional<JournalFile>();
    return windows_status(error, "open", path);
  }
  if (!lock_journal(file)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::optional<JournalFile>();
    return windows_status(error, "lock", path);
  }
  Result<int> descriptor = as_descriptor(file, path);
  if (!descriptor.is_ok()) return descriptor.status();
  return std::optional<JournalFile>(JournalFile(descriptor.value(), path));
}

JournalFile::JournalFile(JournalFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

JournalFile& JournalFile::operator=(JournalFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

JournalFile::~JournalFile() { close(); }

void JournalFile::close() {
  if (descriptor_ >= 0) _close(descriptor_);
  descriptor_ = -1;
}

Status JournalFile::append(std::string_view bytes) {
  if (descriptor_ < 0) return Status::io_error("append to " + utf8_text(path_.native()) + ": file closed");
  const HANDLE file = handle_of(descriptor_);
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(file, end, nullptr, FILE_END)) return windows_status(GetLastError(), "append to", path_);
  if (!write_whole(file, bytes)) return windows_status(GetLastError(), "append to", path_);
  return Status::ok();
}

Status JournalFile::sync() {
  if (descriptor_ >= 0 && !FlushFileBuffers(handle_of(descriptor_))) {
    return windows_status(GetLastError(), "flush", path_);
  }
  return Status::ok();
}

Result<std::string> JournalFile::read_all() {
  if (descriptor_ < 0) return Status::io_error("read " + utf8_text(path_.native()) + ": file closed");
  const HANDLE file = handle_of(descriptor_);
  std::string content;
  char buffer[65536];
  for (std::uint64_t offset = 0;;) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return windows_status(GetLastError(), "read", path_);
    }
    if (got == 0) break;
    content.append(buffer, got);
    offset += got;
  }
  return content;
}

Status JournalFile::remove() {
  Status status = Status::ok();
  if (descriptor_ >= 0) {
    const HANDLE file = handle_of(descriptor_);
    overwrite_with_zeros(file);
    // Deleted while still held: the name goes once the handle closes, and no other file
    // can take its place before.
    if (!DeleteFileW(system_path(path_).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      status = windows_status(GetLastError(), "delete", path_);
    }
  }
  close();
  return status;
}

}  // namespace vorn::platform
