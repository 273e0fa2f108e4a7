// Linux paths are bytes: the text is the path.
#include "platform/path_text.hpp"

namespace vorn::platform {

std::string path_text(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path path_from_text(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string target_path_text(std::string_view text) { return std::string(text); }

bool is_absolute_path_text(std::string_view text) { return text.starts_with('/'); }

}  // namespace vorn::platform
