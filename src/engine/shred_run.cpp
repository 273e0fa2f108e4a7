// The shred run: storage profile, policy check and expansion of every target, the
// item loop with progress and cancellation, the journal erase, TRIM, summary.
#include "engine/shred_services.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "engine/content_reach.hpp"
#include "engine/folder_walker.hpp"
#include "engine/follow_up_wipe.hpp"
#include "engine/item_processing.hpp"
#include "engine/overwrite_pass.hpp"
#include "engine/removal_batch.hpp"
#include "engine/target_collection.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

void publish_progress(ProgressSink& progress, const CollectedItem& item, std::size_t index, std::size_t count) {
  const std::string name = std::filesystem::path(item.path).filename().string();
  const double percent = static_cast<double>(index + 1) / static_cast<double>(count) * 100.0;
  progress.item(index + 1, count, percent, "Shredding: " + (is_valid_utf8(name) ? name : std::string()));
}

// The overwrite work of the run in bytes, reported as it grows: each chunk
// written adds to it, and the end of an item settles it at that item's planned share,
// so items that fail, are skipped or share their content still move it on.
class WorkProgress {
 public:
  WorkProgress(ProgressSink& progress, const ShredJobParams& params, const CollectedItemList& items)
      : progress_(progress) {
    const std::uint64_t passes = params.algorithm.passes.size();
    planned_end_.reserve(items.size());
    std::uint64_t total = 0;
    for (const CollectedItem& item : items) {
      if (!item.is_dir) total += write_length(item.size_bytes, params.wipe_slack) * passes;
      planned_end_.push_back(total);
    }
    total_ = total;
    progress_.work(0, total_);
  }

  void add(std::uint64_t bytes) {
    done_ = std::min(done_ + bytes, total_);
    progress_.work(done_, total_);
  }

  void item_ended(std::size_t index) {
    done_ = planned_end_[index];
    progress_.work(done_, total_);
  }

 private:
  ProgressSink& progress_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::vector<std::uint64_t> planned_end_;  // the work done once item i has ended
};

// Every target checked and expanded in request order. A cancel during the expansion
// stops it: the targets not reached are listed as they are, to be reported skipped.
CollectedTargets expand_targets(const ShredJobParams& params, const ShredServices& services,
                                const std::atomic<bool>& cancel) {
  TargetCollector collector(*services.file_system, cancel, services.spool_folder);
  bool go_on = true;
  for (const std::string& target : params.paths) {
    if (!go_on || cancel.load()) {
      go_on = false;
      collector.add_untouched_target(target, kSkippedByCancel);
    } else if (services.check_target(target).allowed) {
      const auto pin = std::find_if(params.pins.begin(), params.pins.end(),
                                    [&](const TargetPin& candidate) { return candidate.path == target; });
      go_on = collector.collect_target(target, pin == params.pins.end() ? nullptr : &*pin);
    } else {
      collector.collect_refused_target(target);
    }
  }
  return collector.take();
}

// Once per file system, through a folder that holds a target: the job never removes those.
void for_each_file_system(const std::vector<FolderNode>& folders, FolderWalker& walker,
                          const std::function<void(platform::Folder&)>& visit) {
  std::set<std::uint64_t> devices;
  for (std::uint32_t node = 0; node < folders.size(); ++node) {
    if (folders[node].parent != kNoFolder || !devices.insert(folders[node].identity.device).second) continue;
    if (auto folder = walker.enter(node); folder.is_ok()) visit(*folder.value());
  }
}

// The item after `index` when it is a small regular file of the same folder: its
// content can be on its way from the device while this one is overwritten. A large
// one is read ahead of its own passes anyway.
std::optional<CollectedItem> next_file_in_folder(const CollectedItemList& items, std::size_t index,
                                                 const CollectedItem& current) {
  if (index + 1 >= items.size()) return std::nullopt;
  Result<CollectedItem> next = items.get(index + 1);
  if (!next.is_ok() || next.value().is_dir || next.value().kind != platform::FileKind::kRegular ||
      next.value().folder != current.folder || next.value().size_bytes == 0 ||
      next.value().size_bytes > kOverwriteChunkBytes) {
    return std::nullopt;
  }
  return std::move(next).value();
}

}  // namespace

ShredRunSummary run_shred(const ShredJobParams& params, ProgressSink& progress, const std::atomic<bool>& cancel,
                          const ShredServices& services) {
  const auto started = services.monotonic_now();
  ShredRunSummary summary;
  summary.timestamp_started = format_utc_timestamp(services.utc_now());

  const StorageProfile profile = services.detect_storage_profile(params.paths.empty() ? "/" : params.paths.front());
  summary.storage_type = profile.storage_type;
  summary.filesystem = profile.filesystem;
  summary.mount_point = profile.mount_point;
  if (services.disk_identity_at) summary.device = services.disk_identity_at(profile.mount_point);
  summary.verification_requested = params.verify;

  const CollectedTargets collected = expand_targets(params, services, cancel);
  const CollectedItemList& items = collected.items;
  summary.was_cancelled = cancel.load();
  summary.total_items = items.size();
  for (const CollectedItem& item : items) summary.total_bytes += item.size_bytes;
  if (services.observer) services.observer->run_started(summary, items);

  if (!services.spool_folder.empty()) summary.items = ItemResultList(services.spool_folder);
  TrimVolumeSet trim_volumes;
  FolderWalker folders(*services.file_system, collected.folders);
  WorkProgress work(progress, params, items);
  ContentReach reach(services, collected.folders);
  FollowUpWipes follow_up_wipes;
  ItemContext context{params,  services, trim_volumes, cancel, folders, [&work](std::uint64_t bytes) { work.add(bytes); },
                      reach, std::nullopt, 0, std::nullopt, nullptr, services.removes_beside_next_item,
                      std::nullopt};
  // Each result reaches the summary and the observer through the batch, in order.
  RemovalBatch batch(
      [&](std::size_t index, ShredItemResult result, std::optional<FollowUpWipe> follow_up) {
        if (follow_up) follow_up_wipes.add(index, *follow_up);
        (result.status == "SUCCESS" ? summary.successful_items : summary.failed_items) += 1;
        count_verification(result, summary);
        if (services.observer) services.observer->item_finished(index, result);
        summary.items.push_back(std::move(result));
      },
      services.monotonic_now);
  bool has_touched_names = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Result<CollectedItem> entry = items.get(i);
    const CollectedItem item = entry.is_ok() ? entry.value() : CollectedItemCodec::unreadable(entry.status());
    if (batch.is_due_before(item)) batch.settle();
    if (!entry.is_ok()) {
      batch.add_untouched(i, untouched_item_result(item, "Left untouched: its entry could not be read back from "
                                                         "the job's work list: " + entry.status().message()));
    } else if (cancel.load()) {
      summary.was_cancelled = true;
      batch.add_untouched(i, untouched_item_result(item, kSkippedByCancel));
    } else {
      publish_progress(progress, item, i, items.size());
      context.index = i;
      context.next = next_file_in_folder(items, i, item);
      if (services.observer) services.observer->item_started(i, item);
      // The collector's own reason first: it says more than the policy's (a mount
      // point inside a selected folder is also one the policy refuses).
      const auto reason = collected.untouched_reasons.find(i);
      const SafetyVerdict verdict =
          reason != collected.untouched_reasons.end() ? SafetyVerdict{} : services.check_target(item.path);
      if (reason != collected.untouched_reasons.end()) {
        batch.add_untouched(i, untouched_item_result(item, reason->second));
      } else if (!verdict.allowed) {
        batch.add_untouched(i, untouched_item_result(item, verdict.refusal));
      } else {
        has_touched_names = true;
        ShredItemResult result = process_item(item, context);
        if (result.error && *result.error == kCancelledDuringOverwrite) summary.was_cancelled = true;
        if (context.deferred) {
          batch.add_deferred(i, std::move(result), std::move(*context.deferred), item.folder, *context.parent);
          context.deferred.reset();
        } else if (context.parent != nullptr) {
          batch.add_processed(i, std::move(result), context.follow_up, item.folder, *context.parent);
        } else {
          batch.add_untouched(i, std::move(result));
        }
      }
    }
    work.item_ended(i);
  }
  batch.settle();

  // The last removals are committed to the journal, but the directory blocks' own places
  // on the device keep the earlier names until the journal is checkpointed: they are
  // written out now. The journal then holds copies of the changed blocks, with the names
  // they had: erased where the system allows it (CAP_SYS_ADMIN, ext4); the record says
  // the journal may hold names in either case.
  if (has_touched_names) {
    for_each_file_system(collected.folders, folders,
                         [](platform::Folder& folder) { (void)folder.write_out_removed_entries(); });
  }
  if (params.obfuscate && has_touched_names && services.erase_journal) {
    for_each_file_system(collected.folders, folders, services.erase_journal);
  }
  follow_up_wipes.run(params, services, progress, cancel, summary);
  if (cancel.load()) summary.was_cancelled = true;

  if (params.issue_trim && !trim_volumes.empty() && summary.successful_items > 0 && services.issue_trim) {
    services.issue_trim(trim_volumes);
  }

  const double seconds = std::chrono::duration<double>(services.monotonic_now() - started).count();
  summary.duration_seconds = seconds < 0.001 ? 0.001 : seconds;
  return summary;
}

}  // namespace vorn
