// errno to Status for the Linux platform layer.
#include "platform/linux/errno_status.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace vorn::platform {

Status::Kind errno_kind(int error) {
  if (error == ENOENT) return Status::Kind::kNotFound;
  if (error == EACCES || error == EPERM) return Status::Kind::kPermissionDenied;
  return Status::Kind::kIoError;
}

Status errno_status(int error, std::string_view operation, const std::filesystem::path& path) {
  return Status::error(errno_kind(error), std::string(operation) + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace vorn::platform
