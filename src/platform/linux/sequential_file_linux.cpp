// SequentialFile on POSIX descriptors.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/sequential_file.hpp"
#include "platform/linux/errno_status.hpp"

namespace vorn::platform {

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

Result<HeldFolder> HeldFolder::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno_status(errno, "open", path);
  return HeldFolder(fd, path);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

HeldFolder::~HeldFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<SequentialFile> HeldFolder::create_file(const std::string& name) const {
  // O_EXCL and O_NOFOLLOW: a name planted meanwhile, file or link, is never written through.
  const int fd = ::openat(descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno_status(errno, "create", path_ / name);
  return SequentialFile(fd, path_ / name);
}

std::uint64_t HeldFolder::block_bytes() const {
  struct statvfs sizes {};
  if (::fstatvfs(descriptor_, &sizes) != 0) return 0;
  return sizes.f_frsize;
}

std::optional<std::string> HeldFolder::volume_identity() const {
  constexpr unsigned kUniqueMountId = 0x00004000U;  // STATX_MNT_ID_UNIQUE, Linux 6.8
  struct statx info {};
  struct statvfs sizes {};
  if (::statx(descriptor_, "", AT_EMPTY_PATH, STATX_MNT_ID | kUniqueMountId, &info) != 0 ||
      (info.stx_mask & (STATX_MNT_ID | kUniqueMountId)) == 0 || ::fstatvfs(descriptor_, &sizes) != 0) {
    return std::nullopt;
  }
  return std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor) + "#" +
         std::to_string(sizes.f_fsid) + "#" + std::to_string(info.stx_mnt_id);
}

Result<std::optional<std::uint64_t>> HeldFolder::discard_free_blocks() const {
  struct fstrim_range range {};
  range.len = std::numeric_limits<std::uint64_t>::max();
  if (::ioctl(descriptor_, FITRIM, &range) != 0) {
    const int error = errno;
    if (error == EOPNOTSUPP || error == ENOTTY) {
      return Status::error(Status::Kind::kUnsupported, "the file system or its device does not support discarding free blocks");
    }
    return errno_status(error, "discard the free blocks of", path_);
  }
  return std::optional<std::uint64_t>(range.len);
}

Status HeldFolder::remove_file(const std::string& name) const {
  if (::unlinkat(descriptor_, name.c_str(), 0) != 0) return errno_status(errno, "delete", path_ / name);
  return Status::ok();
}

}  // namespace vorn::platform
