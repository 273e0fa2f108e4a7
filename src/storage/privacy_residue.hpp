// The privacy cleaner's scan: what the running user's desktop leaves behind (the
// trash or Recycle Bin, thumbnail caches, the recently-used list, old temporary files
// and, when asked, shell and editor histories and browser caches), in a freedesktop or
// a Windows layout. Only the user's own entries are listed, found through open folders
// without following a link, and each item passes the safety policy a shred job
// applies. Lists only; nothing is opened for writing or removed. Any thread; no
// shared state.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"
#include "storage/safety_policy.hpp"

namespace vorn {

enum class ResidueKind {
  kTrash,
  kThumbnails,
  kRecentFiles,
  kTempFiles,
  // Opt-in: looked for only when the operator asks.
  kShellHistory,
  kEditorHistory,
  kBrowserCache,
};

inline constexpr std::array<ResidueKind, 7> kResidueKinds = {
    ResidueKind::kTrash,        ResidueKind::kThumbnails,    ResidueKind::kRecentFiles, ResidueKind::kTempFiles,
    ResidueKind::kShellHistory, ResidueKind::kEditorHistory, ResidueKind::kBrowserCache};

// "trash", "thumbnails", "recent_files", "temp_files", "shell_history",
// "editor_history", "browser_cache".
std::string_view residue_kind_name(ResidueKind kind);
std::optional<ResidueKind> residue_kind_from_name(std::string_view name);
std::string_view residue_kind_label(ResidueKind kind);
bool is_opt_in(ResidueKind kind);

struct ResidueItem {
  ResidueKind kind = ResidueKind::kTrash;
  std::string path;
  std::string name;              // what the operator recognises: the trashed file's name, "Chromium cache"
  std::uint64_t size_bytes = 0;  // a folder's files together
  bool is_folder = false;
  bool is_size_partial = false;  // the folder could not be measured whole: a lower bound
  bool is_in_use = false;        // a running program holds it (a browser's cache)
  std::string reason;            // why it may not be taken now; empty when it may
  // The trash's record of where a trashed entry came from (info/<name>.trashinfo):
  // residue of its own once the entry is gone. Empty when there is none.
  std::string companion_path;
  // What a job checks before touching the entry: the folder the scan started from
  // (reached again without following links below it) and the entries' identities.
  std::string beneath;
  platform::FileIdentity identity;
  platform::FileIdentity companion_identity;
};

// Where a desktop keeps its residue: the freedesktop folders (~/.local/share, ~/.cache,
// /tmp, .Trash-<uid>) or a Windows profile's (AppData, %TEMP%, $Recycle.Bin\<SID>).
enum class ResidueLayout { kFreedesktop, kWindows };

// What one scan looks at. Paths are absolute and canonical: items are named by
// joining entry names to them. In the Windows layout they are in the form the engine
// takes there, a drive and '/' between names ("C:/Users/ann", "C:/").
struct ResidueScope {
  ResidueLayout layout = ResidueLayout::kFreedesktop;
  std::uint32_t user = 0;  // only entries this user owns are listed
  std::string home;
  // Besides the home's own ~/.local/share (trash, recent list) and ~/.cache
  // (thumbnails, browser caches): $XDG_DATA_HOME and $XDG_CACHE_HOME when set.
  std::vector<std::string> data_homes;
  std::vector<std::string> cache_homes;
  // Windows: besides the profile's own AppData/Local and AppData/Roaming, the folders
  // %LOCALAPPDATA% and %APPDATA% name; the user's SID, which names the user's folder of
  // each drive's Recycle Bin.
  std::vector<std::string> local_app_data;
  std::vector<std::string> roaming_app_data;
  std::string user_sid;
  std::vector<std::string> temp_folders;  // /tmp, /var/tmp; %TEMP%, %TMP%
  std::vector<std::string> mount_points;  // local volumes (drive roots), for their trash folders
  // The program's own folders (its data, pending certificates): never offered.
  std::vector<std::string> kept_paths;
  std::vector<ResidueKind> opt_in;            // opt-in kinds the operator asked for
  std::vector<std::string> running_programs;  // see platform::running_program_names
  std::chrono::system_clock::time_point now;
  SafetyEnvironment safety;
  // The budget: the scan stops at the deadline or after so many entries, and keeps
  // at most so many items.
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t max_entries = 200'000;
  std::size_t max_items = 5'000;
};

struct ResidueScan {
  std::vector<ResidueItem> items;       // grouped by kind in kResidueKinds order
  bool is_cut_short = false;            // the budget ran out: more may exist
  std::uint64_t refused_by_policy = 0;  // candidates the safety policy refuses, left out
  // Candidates whose name is not valid UTF-8, left out: a reply could only name them by
  // a lossy text, which may be another user's file.
  std::uint64_t not_utf8 = 0;
};

// Temporary files count as residue once untouched this long.
inline constexpr std::chrono::hours kTempFileAge{24};

ResidueScan scan_privacy_residue(platform::FileSystem& file_system, const ResidueScope& scope);

// The scope for the user running this program: home from $HOME, else the account
// entry; the XDG folders when set; /tmp and /var/tmp; the local volumes' mount points;
// the safety environment a job uses. On Windows the Windows layout: home from
// %USERPROFILE%, else the account's profile folder; %LOCALAPPDATA%, %APPDATA%, %TEMP%,
// %TMP%, the local drives and the account's SID. Nothing when no home folder can be found.
std::optional<ResidueScope> this_user_residue_scope(std::vector<ResidueKind> opt_in,
                                                    const std::vector<std::string>& kept_paths,
                                                    std::chrono::milliseconds budget);

}  // namespace vorn
