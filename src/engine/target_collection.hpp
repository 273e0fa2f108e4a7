// Expanding a target into the flat list of items a shred run processes: a folder's
// files in listing order, then its sub-folders the same way, the folder itself
// last. Links are items of their own and are never followed into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace vorn {

struct CollectedItem {
  std::string path;
  bool is_dir = false;
  std::uint64_t size_bytes = 0;  // the file's length when collected (following links); 0 for folders
};

// The path without trailing slashes ("/" stays "/"), so its parent and final name
// are what the operator means.
std::string without_trailing_slashes(std::string path);

// Appends the items of `target`; a target that does not exist adds nothing.
void collect_items(platform::FileSystem& file_system, const std::string& target, std::vector<CollectedItem>& items);

// The single item a refused target contributes (nothing when it does not exist):
// it is never listed, so nothing below it is ever touched.
void collect_refused_target(platform::FileSystem& file_system, const std::string& target,
                            std::vector<CollectedItem>& items);

}  // namespace vorn
