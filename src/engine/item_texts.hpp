// The fixed texts an item's result carries: notices of a success that needs one,
// and the reasons an item failed or was left untouched.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

inline constexpr const char* kHardlinkNotice = "Hardlink reference safely unlinked to protect shared inode.";
inline std::string hardlink_kept_note(std::uint64_t other_names) {
  return std::string(kHardlinkNotice) + " Its content was not overwritten: it remains under " +
         std::to_string(other_names) + " other name(s) on this volume until every one is deleted.";
}
inline constexpr const char* kSymlinkNotice = "Symbolic link removed; the file it points to was left untouched.";
// NTFS keeps a small file's content inside its record in the file table, and logs
// changes to that record: an overwrite there is real, the log's older copies are not ours.
inline constexpr const char* kInFileRecordNotice =
    "Small enough to be kept inside its record in the volume's file table (MFT): overwritten there, but the file "
    "system's log may hold earlier copies of that record until it wraps.";
inline std::string streams_overwritten_note(const std::string& names) {
  return "Its alternate data streams had the same passes and went with it: " + names + ".";
}
inline constexpr const char* kCancelledDuringOverwrite = "Cancelled during overwrite: file left partly overwritten.";
inline constexpr const char* kSkippedByCancel = "Skipped: job cancelled by operator.";
inline constexpr const char* kVerificationFailed =
    "Read-back verification failed: Sector pattern does not match expected overwrite data.";
inline constexpr const char* kFolderNotRemoved = "Failed to remove directory (folder not empty or permission denied).";
inline constexpr const char* kFileNotDeleted = "Failed to delete file after overwrite passes.";
inline std::string removal_not_flushed_note(const std::string& why) {
  return "Overwritten and deleted, but the folder could not be flushed, so the deletion may not survive a crash or "
         "a power cut: " + why;
}
inline constexpr const char* kNotNamedTarget =
    "Refused: the path must end in the name of a file or folder, not '.' or '..'.";
inline constexpr const char* kTargetNotFound = "Target not found: nothing exists at this path.";
inline constexpr const char* kNotAsScanned =
    "Left untouched: it is no longer the entry the scan found (moved, replaced or reached through a link since).";
inline constexpr const char* kMovedDuringJob =
    "Left untouched: it or a folder holding it was moved, replaced or removed during the job.";

// A job stays on the file system of its targets, as rm --one-file-system does: a share,
// a stick or a bind mount inside a selected folder is not part of what was chosen.
inline std::string mounted_inside_reason(const std::string& path, const std::string& filesystem_type) {
  return "Left untouched: another file system is mounted here inside the selection (" + path +
         (filesystem_type.empty() ? "" : ", " + filesystem_type) + ").";
}

}  // namespace vorn
