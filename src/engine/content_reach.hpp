// After a file was overwritten and deleted: did the passes reach the blocks that held
// its content? Shared blocks (reflinks, snapshots, deduplication) and an overlay's
// lower layer keep the original, which no pass can reach: the item fails with a note
// that says what remains and where. On copy-on-write, log-structured and journalled
// volumes the old blocks are only freed: the item waits for the run's follow-up
// free-space wipe of that volume (follow_up_wipe.hpp). Runs on the job's thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/shred_services.hpp"
#include "engine/shred_types.hpp"
#include "engine/target_collection.hpp"
#include "platform/file_system.hpp"
#include "storage/overwrite_reach.hpp"

namespace vorn {

inline constexpr const char* kSharedBlocksRemain =
    "Overwritten and deleted here, but its original blocks are shared with another file or a snapshot "
    "(a reflinked copy, a snapshot or deduplication): that content remains on the volume until every file "
    "and snapshot sharing it is deleted.";

inline constexpr const char* kInlineDataRemains =
    "Overwritten and deleted, but this small file was kept inside the file system's metadata, which writes every "
    "change to new blocks: its old copies stay in freed metadata blocks, which no free-space wipe reaches.";

// The mount facts of the folders of one run, asked once per folder.
class ContentReach {
 public:
  ContentReach(const ShredServices& services, const std::vector<FolderNode>& folders)
      : services_(services), folders_(folders) {}

  // Judges a file item that was overwritten and deleted (`result` SUCCESS) with the
  // facts its open file gave before the first pass. Returns the result to report; sets
  // `follow_up` when the item is gone only once its volume's free space is wiped.
  ShredItemResult judge(const CollectedItem& item, const platform::BlockFacts& facts, ShredItemResult result,
                        std::optional<FollowUpWipe>& follow_up);

  // Before the first pass, from the same facts: the volume whose free space must be
  // wiped for this file's old blocks to go, should its passes succeed; nothing when the
  // passes land on the blocks that hold it.
  std::optional<FollowUpWipe> follow_up_for(const CollectedItem& item, const platform::BlockFacts& facts);

 private:
  struct Mount {
    OverwriteReach reach = OverwriteReach::kInPlace;
    std::string mount_point;
    std::string fs_type;
    OverlayLayers layers;
  };
  const Mount& mount_of(std::uint32_t folder, const std::string& folder_path);
  std::uint32_t anchor_of(std::uint32_t folder) const;

  const ShredServices& services_;
  const std::vector<FolderNode>& folders_;
  std::map<std::uint32_t, Mount> mounts_;
};

}  // namespace vorn
