// Everything the shred run takes from outside: the safety policy, storage profile
// detection, the TRIM runner, the journal eraser, the file system, the random source and the clocks.
// system_shred_services() wires the real ones; tests hand in fakes and wrappers.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage/safety_policy.hpp"
#include "engine/shred_types.hpp"
#include "engine/target_collection.hpp"
#include "platform/file_system.hpp"
#include "platform/volumes.hpp"
#include "storage/free_space_fill.hpp"
#include "storage/storage_profile.hpp"
#include "util/progress_sink.hpp"
#include "util/secure_random.hpp"
#include "util/utc_time.hpp"

namespace vorn {

// The mount points of solid-state volumes that held files shredded in this run.
using TrimVolumeSet = std::set<std::string>;

// Told of the run as it goes, on the run's thread (the job journal listens, so a
// killed run still leaves a record of what it did). Every call is made before the
// step it names takes effect on disk for item_started, item_awaits_follow_up and
// follow_up_started, after it for the others.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // `head` holds the start time and the storage fields; `items` the whole work list.
  virtual void run_started(const ShredRunSummary& head, const CollectedItemList& items) = 0;
  virtual void item_started(std::size_t index, const CollectedItem& item) = 0;
  virtual void item_finished(std::size_t index, const ShredItemResult& result) = 0;
  // Before the first pass of a file whose passes go to new blocks (or through a data
  // journal): until `wipe` completes, its old blocks remain whatever its result says.
  virtual void item_awaits_follow_up(std::size_t /*index*/, const FollowUpWipe& /*wipe*/) {}
  // A follow-up free-space wipe begins; it ended with `row`, its own row of the summary
  // (SUCCESS only when the free space was overwritten to the end).
  virtual void follow_up_started(const FollowUpWipe& /*wipe*/) {}
  virtual void follow_up_finished(const FollowUpWipe& /*wipe*/, const ShredItemResult& /*row*/) {}
};

struct ShredServices {
  std::function<SafetyVerdict(std::string_view)> check_target;
  std::function<StorageProfile(std::string_view)> detect_storage_profile;
  std::function<void(const TrimVolumeSet&)> issue_trim;
  // Erases the journal of the file system that holds `folder` (Folder::erase_journal);
  // empty: journals are left alone.
  std::function<void(platform::Folder& folder)> erase_journal;
  platform::FileSystem* file_system = nullptr;  // REQUIRED non-null
  RandomSource* random = nullptr;               // REQUIRED non-null
  std::function<std::chrono::steady_clock::time_point()> monotonic_now;
  std::function<SystemTime()> utc_now;
  RunObserver* observer = nullptr;  // optional
  // The mount that holds a path (type, options, mount point); nothing when unknown.
  std::function<std::optional<platform::MountFacts>(std::string_view)> mount_facts_at;
  // The disk behind the volume that holds a path, for the record; empty: not known.
  std::function<DiskIdentity(std::string_view)> disk_identity_at;
  // Overwrites the free space of the volume holding a folder, reporting its progress
  // and honouring the cancel flag; empty where no wipe may run.
  std::function<FreeSpaceFill(const std::string& folder, ProgressSink&, const std::atomic<bool>&)> wipe_free_space;
  // Where the run keeps its work list and results while it runs (unnamed files, gone
  // when the run's lists are); empty: in memory.
  std::filesystem::path spool_folder;
  // Whether a file's end (read-back, truncation, random names, removal) may run on a
  // thread of its own beside the next file's passes, which then wait on the device at the same
  // time. Off unless asked for, so a test that moves entries at a chosen step sees
  // every step in one order.
  bool removes_beside_next_item = false;
};

// The services of this machine: the real policy, profile, fstrim, file system,
// CSPRNG and clocks.
ShredServices system_shred_services();

// The shred run: classify the storage, check and expand the targets, process every
// item, report progress, run the follow-up wipes and TRIM at the end. Runs on the
// job's worker thread. Never fails as a whole: every problem becomes a failed item in
// the summary. A set `cancel` stops it between items and within an overwrite.
ShredRunSummary run_shred(const ShredJobParams& params, ProgressSink& progress, const std::atomic<bool>& cancel,
                          const ShredServices& services);

}  // namespace vorn
