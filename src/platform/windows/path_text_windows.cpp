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

bool is_absolute_path_text(std::string_view text) {
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  const bool is_letter = !text.empty() && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  if (text.size() >= 3 && is_letter && text[1] == ':' && is_separator(text[2])) return true;
  return text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) && !is_separator(text[2]);
}

}  // namespace vorn::platform
