// Follow-up free-space wipes; see follow_up_wipe.hpp.
#include "engine/follow_up_wipe.hpp"

#include <mutex>

#include "util/size_text.hpp"

namespace vorn {
namespace {

void settle_items(ShredRunSummary& summary, const std::vector<std::size_t>& items, const std::string& note,
                  RunObserver* observer) {
  for (std::size_t index : items) {
    ShredItemResult item = summary.items[index];
    if (item.status != "SUCCESS") continue;
    item.status = "FAILED";
    item.error = note;
    item.verification_passed = false;
    summary.items.set(index, item);
    --summary.successful_items;
    ++summary.failed_items;
    if (observer) observer->item_finished(index, item);
  }
}

}  // namespace

std::string follow_up_volume_text(const FollowUpWipe& wipe) {
  const std::string where = wipe.mount_point.empty() ? wipe.folder : wipe.mount_point;
  return (wipe.filesystem.empty() ? std::string("volume ") : wipe.filesystem + " volume ") + where;
}

std::string follow_up_remains_note(const std::string& why) {
  return "Overwritten and deleted, but this file system wrote the passes to new blocks (or through its journal) "
         "and the original blocks were only freed: " + why + ", so they may remain on the volume.";
}

std::string follow_up_interrupted_why(const FollowUpWipe& wipe, bool was_started) {
  const std::string where = follow_up_volume_text(wipe);
  return was_started ? "the free-space wipe of " + where + " was interrupted"
                     : "the job was interrupted before the free-space wipe of " + where;
}

ShredItemResult follow_up_wipe_row(const FollowUpWipe& wipe, bool is_complete, std::uint64_t bytes, std::string note) {
  ShredItemResult row;
  row.path = wipe.mount_point.empty() ? wipe.folder : wipe.mount_point;
  row.type = "directory";
  row.status = is_complete ? "SUCCESS" : "FAILED";
  row.error = std::move(note);
  row.size_bytes = bytes;
  row.passes_completed = is_complete ? 1 : 0;
  row.verification_passed = is_complete;
  return row;
}

void FollowUpWipes::add(std::size_t item_index, const FollowUpWipe& wipe) {
  for (Volume& volume : volumes_) {
    if (volume.wipe.mount_point == wipe.mount_point) {
      volume.items.push_back(item_index);
      return;
    }
  }
  volumes_.push_back(Volume{wipe, {item_index}});
}

void FollowUpWipes::run(const ShredJobParams& params, const ShredServices& services, ProgressSink& progress,
                        const std::atomic<bool>& cancel, ShredRunSummary& summary) {
  for (const Volume& volume : volumes_) {
    const std::string where = follow_up_volume_text(volume.wipe);
    std::string why;
    if (!params.follow_up_wipe) {
      why = "the follow-up free-space wipe of " + where + " was declined by the operator";
    } else if (cancel.load()) {
      why = "the job was cancelled before the free-space wipe of " + where;
    } else if (!services.wipe_free_space) {
      why = "no free-space wipe of " + where + " could be run";
    }
    if (!why.empty()) {
      settle_items(summary, volume.items, follow_up_remains_note(why), services.observer);
      continue;
    }

    // The journal already marks these items as waiting for this wipe (from before
    // their first pass); it is told when the wipe starts and how it ended.
    if (services.observer) services.observer->follow_up_started(volume.wipe);
    progress.status("Wiping free space of " + where + " so the freed blocks are overwritten...");
    const FreeSpaceFill fill = services.wipe_free_space(volume.wipe.folder, progress, cancel);
    if (fill.is_complete()) {
      summary.items.push_back(follow_up_wipe_row(volume.wipe, true, fill.bytes_written,
                                                 "Follow-up free-space wipe: " + format_size(fill.bytes_written) +
                                                     " of zeros written over the free space of " + where +
                                                     ", so the blocks the overwrites left behind are overwritten too."));
      if (services.observer) services.observer->follow_up_finished(volume.wipe, summary.items.back());
      ++summary.successful_items;
    } else {
      const std::string cut =
          fill.was_cancelled          ? "the free-space wipe of " + where + " was cancelled"
          : fill.left_reserved_blocks ? "the free-space wipe of " + where +
                                            " could not write the blocks reserved for the administrator (run as root)"
                                      : "the free-space wipe of " + where + " could not be completed";
      settle_items(summary, volume.items, follow_up_remains_note(cut), services.observer);
      summary.items.push_back(follow_up_wipe_row(volume.wipe, false, fill.bytes_written,
                                                 "Follow-up free-space wipe not completed: " + cut + "."));
      if (services.observer) services.observer->follow_up_finished(volume.wipe, summary.items.back());
      ++summary.failed_items;
    }
    ++summary.total_items;
  }
}

}  // namespace vorn
