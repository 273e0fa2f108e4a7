// JournalFile on a POSIX descriptor with an flock(2) lock, released by the kernel
// when the process ends however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/journal_file.hpp"
#include "platform/linux/errno_status.hpp"

namespace vorn::platform {
namespace {

// A journal names the job's files: its bytes are written over (and flushed) before its
// blocks are freed, so what a deleted or emptied journal leaves on the disk reads as
// zeros. The file system overwrites in place here (ext4, XFS); on copy-on-write ones
// the old blocks stay until the free space is wiped.
void overwrite_with_zeros(int descriptor) {
  struct stat status_of {};
  if (::fstat(descriptor, &status_of) != 0 || status_of.st_size <= 0) return;
  // Linux's pwrite on an O_APPEND descriptor appends whatever the offset: the flag goes
  // for the overwrite and comes back after it.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ((flags & O_APPEND) != 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_APPEND) != 0)) return;
  const std::string zeros(64 * 1024, '\0');
  for (off_t at = 0; at < status_of.st_size;) {
    const std::size_t length = static_cast<std::size_t>(std::min<off_t>(status_of.st_size - at, zeros.size()));
    const ssize_t written = ::pwrite(descriptor, zeros.data(), length, at);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      break;
    }
    at += written;
  }
  (void)::fdatasync(descriptor);
  if ((flags & O_APPEND) != 0) (void)::fcntl(descriptor, F_SETFL, flags);
}

}  // namespace

Result<JournalFile> JournalFile::create(const std::filesystem::path& path) {
  // Locked before it is emptied: a live journal of another instance is never cut.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno_status(errno, "create", path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return errno_status(error, "lock", path);
  }
  // A journal left behind (its record could not be stored) is emptied only once its
  // bytes are zeros.
  overwrite_with_zeros(fd);
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return errno_status(error, "empty", path);
  }
  return JournalFile(fd, path);
}

// An empty optional is not an error: the journal is missing, or someone else holds its lock.
// Unlike create, this keeps the content.
Result<std::optional<JournalFile>> JournalFile::claim_existing(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<JournalFile>();
    return errno_status(errno, "open", path);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::optional<JournalFile>();
    return errno_status(error, "lock", path);
  }
  return std::optional<JournalFile>(JournalFile(fd, path));
}

// The source is left with -1, so only one object ever closes the descriptor and gives up the lock.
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
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

// Repeats after partial writes. If a later write fails, the bytes already taken stay in the
// journal, so its end may hold an incomplete piece.
Status JournalFile::append(std::string_view bytes) {
  if (descriptor_ < 0) return Status::io_error("append to " + path_.string() + ": file closed");
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_status(errno, "append to", path_);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status::ok();
}

// fdatasync flushes the data and the file size needed to read it back, but may leave out times. A
// closed journal gives ok.
Status JournalFile::sync() {
  if (descriptor_ >= 0 && ::fdatasync(descriptor_) != 0) return errno_status(errno, "flush", path_);
  return Status::ok();
}

// pread uses its own offset, so reading does not move the descriptor's position.
Result<std::string> JournalFile::read_all() {
  std::string content;
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(descriptor_, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_status(errno, "read", path_);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return content;
}

Status JournalFile::remove() {
  overwrite_with_zeros(descriptor_);
  Status status = Status::ok();
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) status = errno_status(errno, "delete", path_);
  close();
  return status;
}

}  // namespace vorn::platform
