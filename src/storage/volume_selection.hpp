// Which mounted volumes the whole-volume wipe may take, why it refuses the others, and
// the narrow permission its items get. The judging is pure over the facts handed in;
// system_volume_guards() gathers this machine's. Stateless; any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/volume_entry.hpp"
#include "storage/safety_policy.hpp"
#include "util/status.hpp"

namespace vorn {

struct VolumeGuards {
  // Folders whose volume is never wiped, each with the reason the operator reads: the
  // system root, the operator's home, the program's data folder (canonical paths).
  std::vector<std::pair<std::string, std::string>> protected_folders;
  // The safety policy's verdict on a mount point, its rule against every mount point
  // aside (a volume is refused for being a system folder, not for being a volume).
  std::function<SafetyVerdict(std::string_view mount_point)> check_mount_point;
};

struct VolumeChoice {
  VolumeEntry volume;
  bool is_selectable = false;
  std::string reason;  // why not, when not selectable
  std::string label;   // the file system's label; "" when none or not looked up
  std::string media = "unknown";  // "usb", "ssd", "hdd" or "unknown", as the storage profile sees it
};

// Every volume of `volumes` (the volume list, deepest first) judged; removable
// volumes first, otherwise in list order.
std::vector<VolumeChoice> judge_volumes(const std::vector<VolumeEntry>& volumes, const VolumeGuards& guards);

// The choice for exactly `mount_point`; nothing when no volume is mounted there.
std::optional<VolumeChoice> find_choice(const std::vector<VolumeChoice>& choices, std::string_view mount_point);

// Whether two volume entries are mounts of one file system (same device).
bool is_same_filesystem(const VolumeEntry& a, const VolumeEntry& b);

// The media word of `volume` as its storage profile classifies it; a medium the
// system could not query is "unknown" here (the profile counts it as solid-state).
std::string volume_media(const VolumeEntry& volume, const std::vector<VolumeEntry>& volumes);

// This machine's volumes judged against its guards, each with its label and media
// word. Network mounts are judged from the mount table alone: nothing here touches
// a share (statvfs on a lost server blocks). Fails when the mount table cannot be read.
Result<std::vector<VolumeChoice>> list_volume_choices(const std::filesystem::path& data_folder);

// This machine's guards: the system's root ("/", or the system drive and the Windows
// folder), the home ($HOME, %USERPROFILE%, else the account's), `data_folder`, and
// the policy with this machine's mount points; a drive root passes the policy, which
// refuses every drive as a shred target. udisks mounts removable media under /run/media/<user>/,
// which the policy's rule for /run would refuse: such a mount point is judged as if
// it were under /media. Paths on a share among `volumes` are not resolved.
VolumeGuards system_volume_guards(const std::filesystem::path& data_folder, const std::vector<VolumeEntry>& volumes);

// What the wipe knows of one item beyond its path.
struct VolumeItemFacts {
  // The mount point of the mount holding the path itself (not followed); nothing when unknown.
  std::optional<std::string> holding_mount;
  bool is_link = false;    // the path itself is a symbolic link
  bool is_device = false;  // the path, followed, is a block or character device
};

// The wipe's own permission for one item of the volume mounted at `mount_point`,
// used instead of the ordinary policy, whose location rules the volume check has
// already applied to the mount point: whatever lies on that file system below it
// may go, a link as a link (never followed). Refused: the mount point itself,
// anything on another file system mounted inside, and device nodes.
SafetyVerdict check_volume_item(std::string_view path, std::string_view mount_point, const VolumeItemFacts& facts);

}  // namespace vorn
