// Overwriting and deleting one item: for a file the pre-shred hash, the shared-link
// rule, the passes, the read-back check, truncation, random renames and deletion;
// for a folder the renames and the removal. Runs on the job's worker thread and
// takes no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "engine/shred_services.hpp"
#include "engine/shred_types.hpp"
#include "engine/target_collection.hpp"

namespace vorn {

inline constexpr const char* kHardlinkNotice = "Hardlink reference safely unlinked to protect shared inode.";
inline constexpr const char* kSymlinkNotice = "Symbolic link removed; the file it points to was left untouched.";
inline constexpr const char* kCancelledDuringOverwrite = "Cancelled during overwrite: file left partly overwritten.";
inline constexpr const char* kSkippedByCancel = "Skipped: job cancelled by operator.";
inline constexpr const char* kVerificationFailed =
    "Read-back verification failed: Sector pattern does not match expected overwrite data.";
inline constexpr const char* kFolderNotRemoved = "Failed to remove directory (folder not empty or permission denied).";
inline constexpr const char* kFileNotDeleted = "Failed to delete file after overwrite passes.";

// `length` characters of [a-zA-Z0-9], each the entry at r mod 62 for a fresh 32-bit r.
// Empty when the generator fails.
std::string random_alnum(RandomSource& random, std::size_t length);

struct ItemContext {
  const ShredJobParams& params;
  const ShredServices& services;
  TrimVolumeSet& trim_volumes;
  const std::atomic<bool>& cancel_flag;  // seen between chunks of a file
};

// Processes one item that passed the safety policy; may add a volume to the TRIM set.
ShredItemResult process_item(const CollectedItem& item, ItemContext& context);

// The result of an item left untouched (refused, or skipped after a cancel).
ShredItemResult untouched_item_result(const CollectedItem& item, std::string error);

}  // namespace vorn
