// What a queued folder holds: its files' bytes and counts, walked without following
// links and cut short at a deadline, so a huge tree never stalls the server. Any
// thread; nothing is opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct FolderTotals {
  std::uint64_t bytes = 0;    // sizes of the regular files
  std::uint64_t files = 0;    // every entry that is not a folder (links included)
  std::uint64_t folders = 0;  // folders below the top one
  // The walk stopped at the deadline, or a folder below could not be read: the
  // figures are a lower bound.
  bool is_partial = false;
  // Other file systems mounted below, never counted (a job leaves them untouched):
  // "path (type)".
  std::vector<std::string> mounts_inside;
};

FolderTotals measure_folder(std::string_view folder, std::chrono::steady_clock::time_point deadline);

}  // namespace vorn
