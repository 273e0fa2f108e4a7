// Folder totals through std::filesystem's recursive walk (links are not followed, mounts
// below are not entered).
#include "storage/folder_totals.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/path_text.hpp"
#include "platform/volumes.hpp"

namespace vorn {

FolderTotals measure_folder(std::string_view folder, std::chrono::steady_clock::time_point deadline) {
  namespace fs = std::filesystem;
  FolderTotals totals;
  std::error_code error;
  fs::recursive_directory_iterator walk(std::string(folder), error);
  if (error) {
    totals.is_partial = true;
    return totals;
  }
  // What is mounted below is another file system: a job never enters it, so it is
  // not counted either.
  const std::vector<platform::MountPoint> mount_points = platform::mount_points_below(folder);
  std::uint64_t seen = 0;
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) break;
    // The clock is read every few entries only: it costs more than a cached stat.
    if (++seen % 64 == 0 && std::chrono::steady_clock::now() >= deadline) {
      totals.is_partial = true;
      return totals;
    }
    const fs::directory_entry& entry = *walk;
    std::error_code kind_error;
    const std::string entry_text = platform::path_text(entry.path());
    const auto mount = std::find_if(mount_points.begin(), mount_points.end(),
                                    [&entry_text](const platform::MountPoint& m) { return m.path == entry_text; });
    if (mount != mount_points.end()) {
      totals.mounts_inside.push_back(mount->path + " (" + mount->fs_type + ")");
      walk.disable_recursion_pending();
    } else if (entry.is_symlink(kind_error)) {
      ++totals.files;
    } else if (entry.is_directory(kind_error)) {
      ++totals.folders;
      // An unreadable folder is skipped by the iterator only when told to; say so
      // instead of silently counting it as empty.
      std::error_code probe;
      fs::directory_iterator inside(entry.path(), probe);
      if (probe) {
        totals.is_partial = true;
        walk.disable_recursion_pending();
      }
    } else {
      ++totals.files;
      if (entry.is_regular_file(kind_error)) {
        const std::uintmax_t size = entry.file_size(kind_error);
        if (!kind_error) totals.bytes += size;
      }
    }
  }
  if (error) totals.is_partial = true;
  return totals;
}

}  // namespace vorn
