// Folder totals through std::filesystem's recursive walk (links are not followed).
#include "storage/folder_totals.hpp"

#include <filesystem>
#include <string>
#include <system_error>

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
    if (entry.is_symlink(kind_error)) {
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
