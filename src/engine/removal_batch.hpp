// The results of a run's items, held back until the folder where they renamed and
// removed names has been flushed: a removal that a crash or a power cut could still
// undo must never be reported, or journalled, as done. One flush serves every item of
// a folder that ends within a short while, instead of one flush per file.
// A file's end (the last pass's flush, read-back, truncation, random names, removal)
// may run on one of the batch's own threads, beside the next item's passes and beside
// another file's end, through a handle of the batch's own on the folder; everything
// else, and every report, happens on the run's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/item_processing.hpp"
#include "engine/shred_types.hpp"
#include "engine/target_collection.hpp"
#include "platform/file_system.hpp"

namespace vorn {

class RemovalBatch {
 public:
  // Told of each result once it may be reported, in the order the results were added.
  using Report = std::function<void(std::size_t index, ShredItemResult result, std::optional<FollowUpWipe> follow_up)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  RemovalBatch(Report report, Clock now) : report_(std::move(report)), now_(std::move(now)) {}
  ~RemovalBatch();
  RemovalBatch(const RemovalBatch&) = delete;
  RemovalBatch& operator=(const RemovalBatch&) = delete;

  // Whether the results held must be settled before `next` is processed: it lies in
  // another folder, or is large enough that its overwrite would hold them long, or
  // they have waited long enough.
  bool is_due_before(const CollectedItem& next) const;

  // A result that changed nothing on disk, or waits for nothing: reported in its turn.
  void add_untouched(std::size_t index, ShredItemResult result);
  // A result of an item processed in `folder` (node `node` of the run's tree), which
  // may have renamed or removed names there.
  // REQUIRES (both): no result of another folder waits (is_due_before said so and it
  // was settled).
  void add_processed(std::size_t index, ShredItemResult result, std::optional<FollowUpWipe> follow_up,
                     std::uint32_t node, platform::Folder& folder);
  // An item whose end is still to run: on one of the batch's threads when a handle of
  // the folder can be kept, else here and now through `folder`.
  void add_deferred(std::size_t index, ShredItemResult started, DeferredRemoval deferred, std::uint32_t node,
                    platform::Folder& folder);

  // Waits for every end still running, flushes the folder when any processed item
  // waits, then reports every result held. A failed flush fails each item that would
  // have read SUCCESS.
  void settle();

 private:
  struct Held {
    std::size_t index;
    ShredItemResult result;
    std::optional<FollowUpWipe> follow_up;
    std::optional<RemovalJudge> judge;  // set: `result` is its removal's, still to be judged
  };
  struct Queued {
    Held* held;
    Removal removal;
  };

  void hold_folder(std::uint32_t node, platform::Folder& folder);
  void run_queue();
  void wait_until_idle();

  Report report_;
  Clock now_;
  std::deque<Held> held_;  // a deque: the thread writes into an element while more are added
  std::optional<std::uint32_t> node_;          // the folder whose flush the held results wait for
  std::unique_ptr<platform::Folder> folder_;   // a handle of the batch's own on it
  std::optional<Status> early_flush_;          // flushed already, as no handle could be kept
  std::chrono::steady_clock::time_point first_held_{};

  std::vector<std::thread> removers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Queued> queue_;     // under mutex_
  std::size_t removing_ = 0;     // under mutex_: ends running now
  bool is_stopping_ = false;     // under mutex_
};

}  // namespace vorn
