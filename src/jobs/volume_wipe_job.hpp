// The whole-volume wipe's worker thread: every file and folder on a mounted volume
// shredded (the mount point and its file system stay; lost+found stays, emptied),
// then the volume's free space filled, then TRIM when asked, as one job with one
// progress bar and one certificate that names the volume and each stage's outcome.
#pragma once

#include <string>
#include <vector>

#include "app/data_folders.hpp"
#include "engine/algorithm_catalogue.hpp"
#include "engine/shred_types.hpp"
#include "platform/file_system.hpp"
#include "jobs/job_state.hpp"

namespace vorn {

struct VolumeWipeParams {
  std::string mount_point;  // exactly as the volume list spells it
  SanitizationAlgorithm algorithm;
  bool issue_trim = false;
  std::string volume_id;  // volume_identity() of the volume the operator chose
};

// Why a wipe is refused when another volume is mounted where the chosen one was.
std::string volume_changed_refusal(const std::string& mount_point);

// The shred targets of a volume: its top-level entries, except lost+found, whose
// entries are targets instead (fsck expects the folder), in name order. Each is pinned
// to the entry listed now, so what a volume mounted over the mount point later holds
// is left untouched. Empty when the mount point cannot be listed.
struct VolumeTargets {
  std::vector<std::string> paths;
  std::vector<TargetPin> pins;  // one for each of `paths`
};
VolumeTargets volume_wipe_targets(platform::FileSystem& file_system, const std::string& mount_point);

// The worker thread's body. Judges the volume again from the mount table before it
// touches anything; a volume no longer selectable ends the job without a certificate.
// EXCLUDES: state->lock.
void run_volume_wipe_job(VolumeWipeParams params, SharedJobState state, DataFolders folders);

}  // namespace vorn
