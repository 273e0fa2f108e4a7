// What a queued folder holds: its files' bytes and counts, walked without following
// links and cut short at a deadline, so a huge tree never stalls the server. Any
// thread; nothing is opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace vorn {

struct FolderTotals {
  std::uint64_t bytes = 0;    // sizes of the regular files
  std::uint64_t files = 0;    // every entry that is not a folder (links included)
  std::uint64_t folders = 0;  // folders below the top one
  // The walk stopped at the deadline, or a folder below could not be read: the
  // figures are a lower bound.
  bool is_partial = false;
};

FolderTotals measure_folder(std::string_view folder, std::chrono::steady_clock::time_point deadline);

}  // namespace vorn
