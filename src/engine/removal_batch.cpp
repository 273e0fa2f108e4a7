// Results held until their folder's flush; see removal_batch.hpp.
#include "engine/removal_batch.hpp"

#include <system_error>

#include "engine/item_texts.hpp"

namespace vorn {
namespace {

// Long enough that a folder of small files takes one flush per few hundred of them,
// short enough that a crash forgets little of what was done.
constexpr auto kLongestWait = std::chrono::milliseconds(100);
constexpr std::size_t kMostHeld = 512;
// An overwrite this long costs far more than a flush: what waits is settled first.
constexpr std::uint64_t kLargeItemBytes = 1024 * 1024;
// Ends waiting for a thread, each with its file still open: a bound on both.
constexpr std::size_t kMostQueued = 8;
// A few ends at once keep the device busy: one file's flush or reads while another's
// blocks are freed. On an SSD-backed disk three did best (1,000 files of 100 KiB:
// 1,550 files/s with two, 1,700 with three, 1,590 with four): more only queue up
// behind the same device.
constexpr std::size_t kRemovers = 3;

}  // namespace

RemovalBatch::~RemovalBatch() {
  if (removers_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    is_stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& remover : removers_) remover.join();
}

bool RemovalBatch::is_due_before(const CollectedItem& next) const {
  if (held_.empty()) return false;
  if (!node_) return true;  // only untouched results: nothing to wait for
  return next.folder != *node_ || next.size_bytes >= kLargeItemBytes || held_.size() >= kMostHeld ||
         now_() - first_held_ >= kLongestWait;
}

void RemovalBatch::add_untouched(std::size_t index, ShredItemResult result) {
  if (held_.empty()) first_held_ = now_();
  held_.push_back(Held{index, std::move(result), std::nullopt, std::nullopt});
}

// The run's own handle closes when it enters another folder; the flush, and the ends
// run beside the next item, need one that stays. Without it, this folder is flushed
// at once, through the run's handle.
void RemovalBatch::hold_folder(std::uint32_t node, platform::Folder& folder) {
  if (held_.empty()) first_held_ = now_();
  if (node_ == node) return;
  node_ = node;
  auto kept = folder.reopen();
  if (kept.is_ok()) {
    folder_ = std::move(kept).value();
  } else {
    folder_.reset();
  }
}

void RemovalBatch::add_processed(std::size_t index, ShredItemResult result, std::optional<FollowUpWipe> follow_up,
                                 std::uint32_t node, platform::Folder& folder) {
  hold_folder(node, folder);
  if (!folder_) early_flush_ = folder.flush();
  held_.push_back(Held{index, std::move(result), std::move(follow_up), std::nullopt});
}

void RemovalBatch::add_deferred(std::size_t index, ShredItemResult started, DeferredRemoval deferred,
                                std::uint32_t node, platform::Folder& folder) {
  hold_folder(node, folder);
  while (removers_.size() < kRemovers && folder_) {
    try {
      removers_.emplace_back([this] { run_queue(); });
    } catch (const std::system_error&) {
      // No thread to be had: the ones there are run every end, and with none every
      // end runs here, as for a folder without a handle.
      break;
    }
  }
  if (!folder_ || removers_.empty()) {
    ShredItemResult removed = deferred.removal(folder);
    if (!folder_) early_flush_ = folder.flush();
    held_.push_back(Held{index, std::move(removed), std::nullopt, std::move(deferred.judge)});
    return;
  }
  held_.push_back(Held{index, std::move(started), std::nullopt, std::move(deferred.judge)});
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < kMostQueued; });
  queue_.push_back(Queued{&held_.back(), std::move(deferred.removal)});
  changed_.notify_all();
}

void RemovalBatch::run_queue() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return is_stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to run
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    ++removing_;
    changed_.notify_all();
    // folder_ changes only in settle, after the queue has run dry. Its calls name
    // entries relative to one open handle, so two ends may use it at once.
    platform::Folder& folder = *folder_;
    lock.unlock();
    ShredItemResult removed = next.removal(folder);
    lock.lock();
    next.held->result = std::move(removed);
    --removing_;
    changed_.notify_all();
  }
}

void RemovalBatch::wait_until_idle() {
  if (removers_.empty()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && removing_ == 0; });
}

void RemovalBatch::settle() {
  wait_until_idle();
  std::optional<Status> flushed = std::move(early_flush_);
  if (folder_) flushed = folder_->flush();
  for (Held& held : held_) {
    if (held.judge) held.result = (*held.judge)(std::move(held.result), held.follow_up);
    if (flushed && !flushed->is_ok() && held.result.status == "SUCCESS") {
      held.result.status = "FAILED";
      held.result.error = removal_not_flushed_note(flushed->message());
      held.result.verification_passed = false;
      held.follow_up.reset();
    }
    report_(held.index, std::move(held.result), std::move(held.follow_up));
  }
  held_.clear();
  node_.reset();
  folder_.reset();
  early_flush_.reset();
}

}  // namespace vorn
