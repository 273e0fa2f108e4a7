// Overwriting and deleting one item: for a file the pre-shred hash, the shared-link
// rule, the passes, the read-back check, truncation, random renames and deletion;
// for a folder the renames and the removal. Runs on the job's worker thread and
// takes no lock; a file's end (from the last pass's flush on) may be handed back to
// the run, which may run it on a thread of its own (removal_batch.hpp).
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

// The end of an overwritten file, which may run on another thread beside the next
// item: the last pass's flush, the read-back, truncation, random names and removal,
// through a handle on the file's folder. It touches nothing of the run's but its
// parameters and the random source.
using Removal = std::function<ShredItemResult(platform::Folder& folder)>;
// What the run's thread makes of the removal's result: what the passes reached (and
// so the follow-up wipe the item still needs), and the TRIM set.
using RemovalJudge = std::function<ShredItemResult(ShredItemResult removed, std::optional<FollowUpWipe>& follow_up)>;
struct DeferredRemoval {
  Removal removal;
  RemovalJudge judge;
};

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
  bool may_defer_removal = false;         // whether process_item may leave a file's end to the run
  std::optional<DeferredRemoval> deferred;  // set by process_item when it did; its result then waits for it
};

// Processes one item that passed the safety policy, through the folder that holds it
// (entered by handle, checked against what was collected); may add a volume to the
// TRIM set. An item that was moved or replaced since collection is left untouched.
ShredItemResult process_item(const CollectedItem& item, ItemContext& context);

// The result of an item left untouched (refused, or skipped after a cancel).
ShredItemResult untouched_item_result(const CollectedItem& item, std::string error);

}  // namespace vorn
