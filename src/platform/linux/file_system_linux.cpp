// The shred engine's file operations on Linux: plain POSIX calls, O_NOFOLLOW on
// every open, errno turned into a Status carrying strerror's text.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_system.hpp"

namespace vorn::platform {
namespace {

Status errno_status(int error) {
  const auto kind = (error == ENOENT)                    ? Status::Kind::kNotFound
                    : (error == EACCES || error == EPERM) ? Status::Kind::kPermissionDenied
                                                          : Status::Kind::kIoError;
  return Status::error(kind, std::strerror(error));
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

class LinuxOpenFile final : public OpenFile {
 public:
  explicit LinuxOpenFile(int fd) : fd_(fd) {}
  ~LinuxOpenFile() override { ::close(fd_); }
  LinuxOpenFile(const LinuxOpenFile&) = delete;
  LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

  Status seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno_status(errno);
    return Status::ok();
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return errno_status(errno);
    }
  }

  // pread keeps no state in this object: safe beside a writer on the same descriptor.
  bool allows_concurrent_reads() const override { return true; }

  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return errno_status(errno);
    }
  }

  Status write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_status(errno);
      }
      // A zero-byte write would loop forever; the device is full in all but name.
      if (n == 0) return errno_status(ENOSPC);
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return Status::ok();
  }

  Status flush() override {
    if (::fsync(fd_) != 0) return errno_status(errno);
    return Status::ok();
  }

  Status start_writeback(std::uint64_t offset, std::uint64_t length) override {
    if (::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE) != 0) {
      return errno_status(errno);
    }
    return Status::ok();
  }

  Result<std::uint64_t> link_count() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return errno_status(errno);
    return static_cast<std::uint64_t>(info.st_nlink);
  }

  Status truncate_to_zero() override {
    if (::ftruncate(fd_, 0) != 0) return errno_status(errno);
    return Status::ok();
  }

  Status drop_cached_pages() override {
    const int error = ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    if (error != 0) return errno_status(error);
    return Status::ok();
  }

 private:
  int fd_;
};

std::string parent_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

class LinuxFileSystem final : public FileSystem {
 public:
  Result<FileMetadata> metadata(const std::string& path, bool follow_links) override {
    struct stat info {};
    const int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) return errno_status(errno);
    return FileMetadata{kind_of(info.st_mode), static_cast<std::uint64_t>(info.st_size),
                        static_cast<std::uint64_t>(info.st_nlink)};
  }

  Result<std::vector<std::string>> list_folder(const std::string& path) override {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return errno_status(errno);
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (entry == nullptr) break;
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0) return errno_status(error);
    // readdir order is the file system's hash order; name order makes the processing
    // order, and so the certificate, the same on every run.
    std::sort(names.begin(), names.end());
    return names;
  }

  Result<std::unique_ptr<OpenFile>> open(const std::string& path, OpenMode mode) override {
    const int access = mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
    // O_NONBLOCK keeps a FIFO among the items from hanging the job; regular files
    // ignore it.
    const int fd = ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno_status(errno);
    return std::unique_ptr<OpenFile>(std::make_unique<LinuxOpenFile>(fd));
  }

  Status add_owner_write(const std::string& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno_status(errno);
    if (S_ISLNK(info.st_mode)) return Status::ok();
    if (::fchmodat(AT_FDCWD, path.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno_status(errno);
    }
    return Status::ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Status::ok();
    if (errno != EINVAL && errno != ENOSYS) return errno_status(errno);
    // File systems without RENAME_NOREPLACE: check, then rename.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return errno_status(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_status(errno);
    return Status::ok();
  }

  Status remove_file(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return Status::ok();
    const int first_error = errno;
    if (first_error != EACCES) return errno_status(first_error);
    // A read-only folder refuses the unlink; the owner may lift that.
    if (!add_owner_write(parent_of(path)).is_ok()) return errno_status(first_error);
    if (::unlink(path.c_str()) == 0) return Status::ok();
    return errno_status(errno);
  }

  Status remove_folder(const std::string& path) override {
    if (::rmdir(path.c_str()) != 0) return errno_status(errno);
    return Status::ok();
  }
};

}  // namespace

FileSystem& system_file_system() {
  static LinuxFileSystem file_system;
  return file_system;
}

}  // namespace vorn::platform
