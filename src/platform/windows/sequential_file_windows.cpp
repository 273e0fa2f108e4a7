// The free-space job's part files on Windows: the folder is held by a directory handle
// (a reparse point in its place is refused), each part is made inside it relative to
// that handle and removed through a handle of its own, so a volume mounted over the
// folder's path meanwhile is never filled. The handles live in C runtime descriptors
// (_open_osfhandle), which is what the shared header keeps.
#include <io.h>
#include <fcntl.h>

#include <chrono>
#include <cwctype>
#include <string>
#include <utility>

#include "platform/child_process.hpp"
#include "platform/sequential_file.hpp"
#include "platform/volume_entry.hpp"
#include "platform/windows/file_handles_windows.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {
namespace {

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// The handle moves into a descriptor, which then owns it (_close closes it).
int descriptor_of(UniqueHandle handle) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
  if (descriptor >= 0) (void)handle.release();
  return descriptor;
}

Status handle_status(std::string_view operation, const std::filesystem::path& path) {
  return windows_status(GetLastError(), operation, path);
}

}  // namespace

SequentialFile::SequentialFile(SequentialFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      written_(std::exchange(other.written_, 0)) {}

SequentialFile& SequentialFile::operator=(SequentialFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
    written_ = std::exchange(other.written_, 0);
  }
  return *this;
}

SequentialFile::~SequentialFile() { close(); }

Status SequentialFile::write_all(std::span<const std::uint8_t> bytes) {
  const HANDLE handle = handle_of(descriptor_);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1U << 30) ? (1U << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return handle_status("write", path_);
    if (written == 0) return windows_status(ERROR_DISK_FULL, "write", path_);
    bytes = bytes.subspan(written);
    written_ += written;
  }
  return Status::ok();
}

Status SequentialFile::sync() {
  if (!FlushFileBuffers(handle_of(descriptor_))) return handle_status("flush", path_);
  return Status::ok();
}

void SequentialFile::close() {
  if (descriptor_ >= 0) _close(descriptor_);
  descriptor_ = -1;
}

Result<HeldFolder> HeldFolder::open(const std::filesystem::path& path) {
  UniqueHandle folder(CreateFileW(system_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder.valid()) return handle_status("open", path);
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(folder.get(), &facts)) return handle_status("open", path);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Status::error(Status::Kind::kPermissionDenied, "open " + path.string() + ": it is a link (reparse point)");
  }
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return windows_status(ERROR_DIRECTORY, "open", path);
  const int descriptor = descriptor_of(std::move(folder));
  if (descriptor < 0) return windows_status(ERROR_TOO_MANY_OPEN_FILES, "open", path);
  return HeldFolder(descriptor, path);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) _close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

HeldFolder::~HeldFolder() {
  if (descriptor_ >= 0) _close(descriptor_);
}

Result<SequentialFile> HeldFolder::create_file(const std::string& name) const {
  Result<UniqueHandle> file =
      windows_files::create_entry(handle_of(descriptor_), wide_text(name), GENERIC_WRITE | DELETE);
  if (!file.is_ok()) {
    return Status::error(file.status().kind(), "create " + (path_ / name).string() + ": " + file.status().message());
  }
  const int descriptor = descriptor_of(std::move(file).value());
  if (descriptor < 0) return windows_status(ERROR_TOO_MANY_OPEN_FILES, "create", path_ / name);
  return SequentialFile(descriptor, path_ / name);
}

Status HeldFolder::remove_file(const std::string& name) const {
  Result<UniqueHandle> file = windows_files::open_entry(handle_of(descriptor_), wide_text(name),
                                                        DELETE | FILE_WRITE_ATTRIBUTES, windows_files::EntryShape::kNotFolder);
  Status removed = file.is_ok() ? windows_files::delete_by_handle(file.value().get()) : file.status();
  if (!removed.is_ok()) return Status::error(removed.kind(), "delete " + (path_ / name).string() + ": " + removed.message());
  return Status::ok();
}

std::uint64_t HeldFolder::block_bytes() const {
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(system_path(path_).c_str(), root, MAX_PATH)) return 0;
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD clusters = 0;
  if (!GetDiskFreeSpaceW(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters)) return 0;
  return static_cast<std::uint64_t>(sectors_per_cluster) * bytes_per_sector;
}

// The identity the volume list gives a drive (its volume serial), read of the volume the
// handle is on: a drive letter given to another volume since shows another serial.
std::optional<std::string> HeldFolder::volume_identity() const {
  DWORD serial = 0;
  if (!GetVolumeInformationByHandleW(handle_of(descriptor_), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
    return std::nullopt;
  }
  VolumeEntry volume;
  volume.filesystem_id = serial;
  return vorn::volume_identity(volume);
}

// Windows trims a volume by its drive: defrag's re-trim, for the drive the handle is on
// (its final path names it), so a drive letter moved since the check names no other.
Result<std::optional<std::uint64_t>> HeldFolder::discard_free_blocks() const {
  wchar_t final_path[MAX_PATH + 8] = {};
  const DWORD length =
      GetFinalPathNameByHandleW(handle_of(descriptor_), final_path, MAX_PATH + 8, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  const std::wstring path(final_path, length > 0 && length < MAX_PATH + 8 ? length : 0);
  const std::size_t at = path.starts_with(L"\\\\?\\") ? 4 : 0;
  if (path.size() < at + 2 || path[at + 1] != L':' || !std::iswalpha(path[at])) {
    return Status::error(Status::Kind::kUnsupported, "the volume has no drive letter, which defrag's re-trim needs");
  }
  const std::string drive = utf8_text(path.substr(at, 2));
  // As long as a volume wipe waits for its TRIM; a defrag past that is stopped.
  Result<ChildOutcome> run = run_program("defrag", {drive, "/L"}, std::chrono::minutes(30));
  if (!run.is_ok()) return Status::error(run.status().kind(), "defrag " + drive + " /L: " + run.status().message());
  if (run.value().timed_out) return Status::error(Status::Kind::kIoError, "defrag " + drive + " /L did not finish in time");
  if (run.value().exit_code != 0) {
    return Status::error(Status::Kind::kIoError,
                         "defrag " + drive + " /L ended with status " + std::to_string(run.value().exit_code));
  }
  return std::optional<std::uint64_t>();
}

}  // namespace vorn::platform
