// What a shred reached; see content_reach.hpp.
#include "engine/content_reach.hpp"

namespace vorn {
namespace {

using platform::WriteBehaviour;

std::string parent_text(const CollectedItem& item) {
  std::string parent = item.path.substr(0, item.name_offset);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent.empty() ? "." : parent;
}

ShredItemResult failed_with(ShredItemResult result, std::string note) {
  result.status = "FAILED";
  result.error = std::move(note);
  result.verification_passed = false;
  return result;
}

}  // namespace

std::uint32_t ContentReach::anchor_of(std::uint32_t folder) const {
  while (folders_[folder].parent != kNoFolder) folder = folders_[folder].parent;
  return folder;
}

const ContentReach::Mount& ContentReach::mount_of(std::uint32_t folder, const std::string& folder_path) {
  auto found = mounts_.find(folder);
  if (found != mounts_.end()) return found->second;
  Mount mount;
  if (services_.mount_facts_at) {
    if (std::optional<platform::MountFacts> facts = services_.mount_facts_at(folder_path)) {
      mount.reach = mount_reach(facts->fs_type, facts->super_options);
      mount.mount_point = facts->mount_point;
      mount.fs_type = facts->fs_type;
      if (mount.reach == OverwriteReach::kOverlay) mount.layers = overlay_layers(facts->super_options);
    }
  }
  return mounts_.emplace(folder, std::move(mount)).first->second;
}

ShredItemResult ContentReach::judge(const CollectedItem& item, const platform::BlockFacts& facts,
                                    ShredItemResult result, std::optional<FollowUpWipe>& follow_up) {
  follow_up.reset();
  if (result.status != "SUCCESS") return result;
  if (facts.has_shared_blocks) return failed_with(std::move(result), kSharedBlocksRemain);
  if (facts.has_inline_data && facts.behaviour == WriteBehaviour::kCopyOnWrite) {
    return failed_with(std::move(result), kInlineDataRemains);
  }

  const Mount& mount = mount_of(item.folder, parent_text(item));
  if (mount.reach == OverwriteReach::kOverlay) {
    // The overlay showed the upper copy; a lower layer may still hold the original.
    const std::string relative = item.path.size() > mount.mount_point.size() && mount.mount_point != "/"
                                     ? item.path.substr(mount.mount_point.size())
                                     : item.path;
    for (const std::string& lower : mount.layers.lower) {
      if (services_.file_system->followed_metadata(lower + relative).is_ok()) {
        return failed_with(std::move(result),
                           "Overwritten and deleted in the overlay, but a read-only lower layer of this overlay "
                           "mount still holds the original: " + lower + relative);
      }
    }
    return result;
  }
  follow_up = follow_up_for(item, facts);
  return result;
}

std::optional<FollowUpWipe> ContentReach::follow_up_for(const CollectedItem& item, const platform::BlockFacts& facts) {
  // Shared blocks and inline data stay whatever is wiped: such an item fails anyway.
  if (facts.has_shared_blocks || (facts.has_inline_data && facts.behaviour == WriteBehaviour::kCopyOnWrite)) {
    return std::nullopt;
  }
  const Mount& mount = mount_of(item.folder, parent_text(item));
  if (mount.reach == OverwriteReach::kOverlay) return std::nullopt;
  const bool is_copy_on_write = facts.behaviour != WriteBehaviour::kInPlace ||
                                mount.reach == OverwriteReach::kCopyOnWrite ||
                                mount.reach == OverwriteReach::kLogStructured;
  // A NOCOW file of a copy-on-write file system is overwritten where it lies, as long
  // as no other file shares its blocks (checked by judge).
  const bool went_elsewhere = is_copy_on_write && !(facts.is_nocow && facts.behaviour == WriteBehaviour::kCopyOnWrite);
  const bool is_journalled = facts.has_journalled_data || mount.reach == OverwriteReach::kDataJournal;
  if (!went_elsewhere && !is_journalled) return std::nullopt;

  FollowUpWipe wipe;
  wipe.mount_point = mount.mount_point;
  wipe.filesystem = !facts.filesystem.empty() ? facts.filesystem : mount.fs_type;
  // The anchor is never removed by the job; the item's own folder may be. Its mount is
  // asked once per run, like every folder's.
  const std::uint32_t anchor = anchor_of(item.folder);
  const std::string& anchor_path = folders_[anchor].name;
  const std::string anchor_mount_point = mount_of(anchor, anchor_path).mount_point;
  // Unless a mount inside the tree put the item on another volume than its anchor.
  wipe.folder = (anchor_mount_point.empty() || mount.mount_point.empty() || anchor_mount_point == mount.mount_point)
                    ? anchor_path
                    : mount.mount_point;
  return wipe;
}

}  // namespace vorn
