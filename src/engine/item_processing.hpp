// Overwriting and deleting one item: for a file the pre-shred hash, the shared-link
// rule, the passes, the read-back check, truncation, random renames and deletion;
// for a folder the renames and the removal. Runs on the job's worker thread and
// takes no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/content_reach.hpp"
#include "engine/folder_walker.hpp"
#include "engine/item_texts.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_types.hpp"
#include "engine/target_collection.hpp"

namespace vorn {

// `length` characters of [a-zA-Z0-9], each the entry at r mod 62 for a fresh 32-bit r.
// Empty when the generator fails.
std::string random_alnum(RandomSource& random, std::size_t length);

struct ItemContext {
  const ShredJobParams& params;
  const ShredServices& services;
  TrimVolumeSet& trim_volumes;
  const std::atomic<bool>& cancel_flag;  // seen between chunks of a file
  FolderWalker& folders;                 // the run's way back into the collected folders
  std::function<void(std::uint64_t)> on_bytes_written;  // optional: after each chunk of a pass
  ContentReach& reach;                   // what the passes reached
  std::optional<FollowUpWipe> follow_up;  // set by process_item: the wipe this item still needs
  std::size_t index = 0;                  // the item's place in the run, as the observer knows it
  std::optional<CollectedItem> next;      // the next item, when a file of the same folder
  platform::Folder* parent = nullptr;     // set by process_item: the folder it entered, until the next enter
};

// Processes one item that passed the safety policy, through the folder that holds it
// (entered by handle, checked against what was collected); may add a volume to the
// TRIM set. An item that was moved or replaced since collection is left untouched.
ShredItemResult process_item(const CollectedItem& item, ItemContext& context);

// The result of an item left untouched (refused, or skipped after a cancel).
ShredItemResult untouched_item_result(const CollectedItem& item, std::string error);

}  // namespace vorn
