// Whole-file reading and crash-safe replacement on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/platform.hpp"
#include "util/secure_random.hpp"

namespace vorn::platform {
namespace {

Status errno_status(const std::string& operation, const std::filesystem::path& path, int error) {
  const auto kind = (error == ENOENT)                    ? Status::Kind::kNotFound
                    : (error == EACCES || error == EPERM) ? Status::Kind::kPermissionDenied
                                                          : Status::Kind::kIoError;
  return Status::error(kind, operation + " " + path.string() + ": " + std::strerror(error));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::filesystem::path temp_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : folder;
}

Status create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Status::io_error("create folder " + folder.string() + ": " + error.message());
  return Status::ok();
}

Result<std::string> read_whole_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_status("open", file, errno);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return errno_status("read", file, error);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

Status replace_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
  const std::string tag = random_text(system_random(), 12, "abcdefghijklmnopqrstuvwxyz0123456789");
  std::filesystem::path temporary = file;
  temporary += ".tmp-" + tag;
  // 0666 less the umask: the usual permissions of a file the user saves.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno_status("create", temporary, errno);
  Status status = Status::ok();
  if (!write_all(fd, bytes)) {
    status = errno_status("write", temporary, errno);
  } else if (::fsync(fd) != 0) {
    status = errno_status("flush", temporary, errno);
  }
  if (::close(fd) != 0 && status.is_ok()) status = errno_status("close", temporary, errno);
  if (status.is_ok() && ::rename(temporary.c_str(), file.c_str()) != 0) {
    status = errno_status("rename", temporary, errno);
  }
  if (!status.is_ok()) {
    ::unlink(temporary.c_str());
    return status;
  }
  // Make the rename itself durable.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Status::ok();
}

}  // namespace vorn::platform
