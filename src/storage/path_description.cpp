// Path description through std::filesystem (portable; nothing is opened or read).
#include "storage/path_description.hpp"

#include <filesystem>
#include <system_error>

#include "util/utf8_text.hpp"

namespace vorn {

PathDescription describe_path(std::string_view path_text) {
  PathDescription description;
  description.path = std::string(path_text);
  const std::filesystem::path path(description.path);
  // The last component ignores trailing separators ("/a/b/" names "b"); "." and ".."
  // name nothing.
  std::string_view trimmed = path_text;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string name = std::filesystem::path(std::string(trimmed)).filename().string();
  if (name == "." || name == ".." || name == "/") name.clear();
  description.name = is_valid_utf8(name) ? name : std::string();

  std::error_code error;
  description.exists = std::filesystem::exists(std::filesystem::symlink_status(path, error));
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return description;
  // A folder reports no size of its own (its contents are not counted either).
  description.is_directory = std::filesystem::is_directory(status);
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) description.size_bytes = size;
  }
  return description;
}

}  // namespace vorn
