// Windows paths are UTF-16: converted from and to UTF-8 text.
#include "platform/path_text.hpp"

#include <algorithm>

#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

std::string path_text(const std::filesystem::path& path) { return utf8_text(path.native()); }

std::filesystem::path path_from_text(std::string_view text) { return std::filesystem::path(wide_text(text)); }

std::string target_path_text(std::string_view text) {
  std::string path(text);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace vorn::platform
