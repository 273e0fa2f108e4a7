// Whether overwriting a file where it lies reaches the blocks that hold its content,
// judged from the mount that holds it. Copy-on-write and log-structured file systems
// write the passes to new blocks and only free the old ones; a data journal keeps
// copies of what was written; an overlay mount copies a lower-layer file up and
// leaves the original in its read-only layer. Pure text functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class OverwriteReach { kInPlace, kCopyOnWrite, kDataJournal, kOverlay, kLogStructured };

// "in_place", "copy_on_write", "data_journal", "overlay", "log_structured".
std::string_view reach_name(OverwriteReach reach);

// What the operator should know before shredding there; nothing for kInPlace.
std::optional<std::string> reach_advisory(OverwriteReach reach);

// The reach of a mount from its type ("btrfs") and file-system options
// ("rw,data=journal").
OverwriteReach mount_reach(std::string_view fs_type, std::string_view super_options);

// The layers of an overlay mount, from its options: the read-only lower folders (top
// first) and the writable upper folder (empty for a read-only overlay).
struct OverlayLayers {
  std::vector<std::string> lower;
  std::string upper;
};
OverlayLayers overlay_layers(std::string_view super_options);

}  // namespace vorn
