// SequentialFile on POSIX descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/sequential_file.hpp"
#include "platform/linux/errno_status.hpp"

namespace vorn::platform {

Result<SequentialFile> SequentialFile::create(const std::filesystem::path& path) {
  // O_NOFOLLOW: a planted link must not redirect the zeros into another file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno_status(errno, "create", path);
  return SequentialFile(fd, path);
}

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
  const std::size_t size = bytes.size();
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_status(errno, "write", path_);
    }
    if (n == 0) {
      errno = ENOSPC;
      return errno_status(errno, "write", path_);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  // Start the device writes now, so the final sync does not find the whole part
  // waiting in memory. A hint: failures and file systems that ignore it change nothing.
  (void)::sync_file_range(descriptor_, static_cast<off_t>(written_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  written_ += size;
  return Status::ok();
}

Status SequentialFile::sync() {
  if (::fsync(descriptor_) != 0) return errno_status(errno, "flush", path_);
  return Status::ok();
}

void SequentialFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

Status remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return errno_status(errno, "delete", path);
  return Status::ok();
}

}  // namespace vorn::platform
