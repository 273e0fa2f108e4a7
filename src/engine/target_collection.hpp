// Expanding a target into the flat list of items a shred run processes: a folder's
// files in listing order, then its sub-folders the same way, the folder itself
// last. Links are items of their own and are never followed into, and another mount
// inside a selected folder (a share, a stick, a bind mount) is reported, never entered.
//
// Collection goes by open folder handles and records, for every item, the folder
// that holds it (a node of the collected tree) and the identity (device, inode) it
// had, so the item loop can enter each folder again by handle and notice anything
// that was moved or replaced meanwhile (folder_walker.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/shred_types.hpp"
#include "platform/file_system.hpp"
#include "storage/spooled_list.hpp"

namespace vorn {

inline constexpr std::uint32_t kNoFolder = std::numeric_limits<std::uint32_t>::max();

// A folder of the collected tree. An anchor (the folder holding a target) has no
// parent and is found again by its path, checked against its identity; every other
// folder is an entry `name` of its parent.
struct FolderNode {
  std::uint32_t parent = kNoFolder;
  std::string name;  // the entry name, or the anchor's path
  platform::FileIdentity identity;
};

struct CollectedItem {
  std::string path;
  bool is_dir = false;
  std::uint64_t size_bytes = 0;  // the file's length when collected (following links); 0 for folders
  platform::FileKind kind = platform::FileKind::kOther;  // as collected, links not followed
  platform::FileIdentity identity;                        // as collected
  std::uint32_t folder = kNoFolder;      // the folder holding it; none for a refused target
  std::uint32_t own_folder = kNoFolder;  // a folder item's own node
  std::uint32_t name_offset = 0;         // its entry name is path.substr(name_offset)

  std::string_view name() const { return std::string_view(path).substr(name_offset); }
  bool has_folder() const { return folder != kNoFolder; }
};

// The flat form of a collected item in the spooled work list.
struct CollectedItemCodec {
  using Value = CollectedItem;
  static void write(const CollectedItem& item, ByteWriter& out);
  static bool read(ByteReader& in, CollectedItem& item);
  // An entry not read back has no folder: it is reported, never touched.
  static CollectedItem unreadable(const Status& why);
};

// The work list in item order, spooled like the results.
using CollectedItemList = SpooledList<CollectedItemCodec>;

// Every item of a job and the folders they live in.
struct CollectedTargets {
  std::vector<FolderNode> folders;
  CollectedItemList items;
  // Why an item without a folder is left untouched, by item index (a refused target
  // has none: the policy tells its reason again).
  std::map<std::size_t, std::string> untouched_reasons;
};

// The path without trailing slashes ("/" stays "/"), so its parent and final name
// are what the operator means.
std::string without_trailing_slashes(std::string path);

// Collects the targets of one job, one after the other; see collect_target.
class TargetCollector {
 public:
  // The work list goes to a spool file in `spool_folder` when one is named.
  TargetCollector(platform::FileSystem& file_system, const std::atomic<bool>& cancel_flag,
                  const std::filesystem::path& spool_folder = {})
      : file_system_(file_system), cancel_flag_(cancel_flag) {
    if (!spool_folder.empty()) collected_.items = CollectedItemList(spool_folder);
  }

  // Appends the items of `target`; a target that does not exist adds one untouched
  // item that says so, and one already collected adds nothing (the same target twice, or one inside a folder
  // collected before). Returns false, leaving the items so far, once the cancel flag
  // is seen (checked at every folder it enters). A pinned target is reached from its
  // scanned folder without following links and taken only while it is the entry the
  // scan saw; otherwise it is left untouched.
  bool collect_target(const std::string& target, const TargetPin* pin = nullptr);

  // The single item a refused target contributes (nothing when it does not exist):
  // it is never listed, so nothing below it is ever touched.
  void collect_refused_target(const std::string& target);

  // An item that is reported, with `reason`, but never touched (a target skipped by
  // a cancel, or one whose text cannot be followed to a file).
  void add_untouched_target(const std::string& target, std::string reason);

  CollectedTargets take() { return std::move(collected_); }

 private:
  std::optional<CollectedItem> described_target(const std::string& target);
  bool collect_folder(platform::Folder& folder, std::uint32_t node, const std::string& path);
  // A sub-folder's contents, then the sub-folder itself; false once cancelled.
  bool collect_sub_folder(platform::Folder& parent, std::uint32_t parent_node, const std::string& name,
                          const platform::FileMetadata& info, const std::string& path);
  std::uint32_t add_folder_node(std::uint32_t parent, std::string name, platform::FileIdentity identity);
  // An entry on another mount than its folder: reported with the reason, never entered.
  void add_mounted_inside(platform::Folder& folder, std::uint32_t node, const std::string& path,
                          const std::string& name, const platform::FileMetadata& info);

  platform::FileSystem& file_system_;
  const std::atomic<bool>& cancel_flag_;
  CollectedTargets collected_;
  // (device, inode) of every folder whose contents were listed.
  std::set<std::pair<std::uint64_t, std::uint64_t>> expanded_folders_;
  // (device, inode) of the folder holding each target, and the target's name.
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> target_entries_;
};

}  // namespace vorn
