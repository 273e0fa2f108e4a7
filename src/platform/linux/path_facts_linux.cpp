// Path facts on Linux: realpath, stat and a folder listing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
  // The kernel resolves the whole path in one call, where realpath reads every link on
  // the way itself: a folder of 10,000 link chains took seconds to judge.
  const int fd = ::open(text.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EACCES ||
                 errno == ENAMETOOLONG)) {
    return std::nullopt;
  }
  if (fd >= 0) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target.data(), target.size());
    ::close(fd);
    // Where /proc is not mounted, realpath below does the same the slow way.
    if (length > 0 && static_cast<std::size_t>(length) < target.size() && target.front() == '/') {
      target.resize(static_cast<std::size_t>(length));
      if (!target.ends_with(" (deleted)")) return utf8_lossy(target);
    }
  }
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
