// Path facts on Linux: realpath, stat and a folder listing.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/path_facts.hpp"
#include "util/utf8_text.hpp"

namespace vorn::platform {

std::optional<std::string> canonical_path_text(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text(path);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return utf8_lossy(resolved.get());
}

bool is_device_node(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  struct stat status {};
  if (::stat(std::string(path).c_str(), &status) != 0) return false;
  return S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode);
}

bool is_symbolic_link(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  struct stat status {};
  return ::lstat(std::string(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::vector<std::string> subfolder_paths(std::string_view folder) {
  std::vector<std::string> folders;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder), error)) {
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) folders.push_back(utf8_lossy(entry.path().string()));
  }
  return folders;
}

}  // namespace vorn::platform
