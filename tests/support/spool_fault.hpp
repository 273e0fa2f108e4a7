// Reaches the unnamed spool files that this process holds open in `folder` through
// /proc/self/fd: to read what they hold on the disk, or to inject a real read failure
// (each cut to nothing, so the next read of what was written there comes back short,
// as from a failing disk).
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace vorn::testing {

// The bytes of each spool file open in `folder`.
inline std::vector<std::string> spool_file_bytes(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const std::string prefix = fs::canonical(folder).string() + "/";
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || !target.string().starts_with(prefix)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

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
