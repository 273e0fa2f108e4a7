// errno as a Status, the one way the Linux platform layer reports a failed system
// call: the kind from the error number, the message naming the operation and the
// path, then the system's text ("create /x/y: Permission denied").
#pragma once

#include <filesystem>
#include <string_view>

#include "util/status.hpp"

namespace vorn::platform {

// kNotFound for ENOENT, kPermissionDenied for EACCES and EPERM, else kIoError.
Status::Kind errno_kind(int error);

Status errno_status(int error, std::string_view operation, const std::filesystem::path& path);

}  // namespace vorn::platform
