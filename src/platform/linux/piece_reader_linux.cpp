#include "platform/piece_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/errno_status.hpp"

namespace vorn::platform {

Result<PieceReader> PieceReader::open(const std::filesystem::path& file) {
  // Not blocking at the open: a pipe put in the file's place must not hold the reader.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno_status(errno, "open", file);
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(fd);
    return Status::invalid("not a regular file: " + file.string());
  }
  // Read once front to back (or twice): the kernel may read far ahead.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return PieceReader(fd, file);
}

PieceReader::PieceReader(PieceReader&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)), offset_(other.offset_) {}

PieceReader& PieceReader::operator=(PieceReader&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
    offset_ = other.offset_;
  }
  return *this;
}

PieceReader::~PieceReader() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Status PieceReader::read(std::string& piece, std::size_t limit) {
  piece.resize(limit);
  for (;;) {
    const ssize_t got = ::pread(descriptor_, piece.data(), limit, static_cast<off_t>(offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      piece.clear();
      return errno_status(errno, "read", path_);
    }
    piece.resize(static_cast<std::size_t>(got));
    offset_ += static_cast<std::uint64_t>(got);
    return Status::ok();
  }
}

}  // namespace vorn::platform
