// Injects a real read failure into the unnamed spool files that this process holds open
// in `folder`: each is reached through /proc/self/fd and cut to nothing, so the next
// read of what was written there comes back short, as from a failing disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorn::testing {

// Returns how many spool files were cut.
inline std::size_t cut_spool_files(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const std::string prefix = fs::canonical(folder).string() + "/";
  std::size_t cut = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || !target.string().starts_with(prefix)) continue;
    fs::resize_file(entry.path(), 0, error);
    if (!error) ++cut;
  }
  return cut;
}

}  // namespace vorn::testing
