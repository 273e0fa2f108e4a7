// Results held until their folder's flush; see removal_batch.hpp.
#include "engine/removal_batch.hpp"

#include "engine/item_texts.hpp"

namespace vorn {
namespace {

// Long enough that a folder of small files takes one flush per few hundred of them,
// short enough that a crash forgets little of what was done.
constexpr auto kLongestWait = std::chrono::milliseconds(100);
constexpr std::size_t kMostHeld = 512;
// An overwrite this long costs far more than a flush: what waits is settled first.
constexpr std::uint64_t kLargeItemBytes = 1024 * 1024;

}  // namespace

bool RemovalBatch::is_due_before(const CollectedItem& next) const {
  if (held_.empty()) return false;
  if (!node_) return true;  // only untouched results: nothing to wait for
  return next.folder != *node_ || next.size_bytes >= kLargeItemBytes || held_.size() >= kMostHeld ||
         now_() - first_held_ >= kLongestWait;
}

void RemovalBatch::add_untouched(std::size_t index, ShredItemResult result) {
  if (held_.empty()) first_held_ = now_();
  held_.push_back(Held{index, std::move(result), std::nullopt});
}

void RemovalBatch::add_processed(std::size_t index, ShredItemResult result, std::optional<FollowUpWipe> follow_up,
                                 std::uint32_t node, platform::Folder& folder) {
  if (held_.empty()) first_held_ = now_();
  if (node_ != node) {
    node_ = node;
    // The run's own handle closes when it enters another folder; the flush needs one
    // that stays. Without it, this folder is flushed now, through the run's handle.
    auto kept = folder.reopen();
    if (kept.is_ok()) {
      folder_ = std::move(kept).value();
    } else {
      folder_.reset();
      early_flush_ = folder.flush();
    }
  } else if (!folder_) {
    early_flush_ = folder.flush();
  }
  held_.push_back(Held{index, std::move(result), std::move(follow_up)});
}

void RemovalBatch::settle() {
  std::optional<Status> flushed = std::move(early_flush_);
  if (folder_) flushed = folder_->flush();
  for (Held& held : held_) {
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
