// Reading the Linux mount table (/proc/self/mountinfo) and the block-device facts
// under /sys. Pure text and folder-tree functions, split from volumes_linux.cpp so
// they can be tested on fixtures. Linux only; included by platform/linux/ alone.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/volume_entry.hpp"

namespace vorn::platform {

// One line of mountinfo. Paths are the kernel's bytes with its octal escapes undone.
struct MountRecord {
  int mount_id = 0;
  int parent_id = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;         // the folder of the file system mounted here ("/" for all of it)
  std::string mount_point;
  std::string fs_type;      // "ext4", "fuse.sshfs"
  std::string source;       // "/dev/sda1", "server:/export", "tmpfs"
  std::string super_options;  // "rw,data=journal", "lowerdir=/a:/b,upperdir=/u,workdir=/w"
  std::string mount_options;  // this mount's own: "ro,nosuid,relatime"
};

// The well-formed lines of `text` in order; malformed lines are skipped.
std::vector<MountRecord> parse_mountinfo(std::string_view text);

// `mounts` without those covered by a later mount on the same mount point (the
// covering mount's parent is the one it hides).
std::vector<MountRecord> visible_mounts(std::vector<MountRecord> mounts);

bool is_network_filesystem(std::string_view fs_type);

// What /sys tells about the disk behind a block device.
struct BlockDeviceFacts {
  std::string disk_name;  // "sda" for sda1, "loop0", "dm-0"
  MediaKind media = MediaKind::kUnknown;
  bool is_removable = false;
};

// Facts of device major:minor from the tree under `sysfs_root` (normally "/sys");
// nothing when the device is not a block device there.
std::optional<BlockDeviceFacts> block_device_facts(const std::filesystem::path& sysfs_root, unsigned major,
                                                   unsigned minor);

// What udev recorded of disk major:minor under `udev_data` ("/run/udev/data") and what
// the disk's own sysfs folder says, sysfs first: its texts keep their spaces.
DiskIdentity disk_identity(const std::filesystem::path& sysfs_root, const std::filesystem::path& udev_data,
                           unsigned major, unsigned minor);

// The block device behind a mount, or nothing for pseudo file systems.
using DeviceLookup = std::function<std::optional<BlockDeviceFacts>(const MountRecord&)>;

// The volume entries (sizes left 0) of `mounts`, deepest mount point first, ties in
// table order. Network mounts are flagged; mounts without a block device, optical
// media, RAM disks and read-only image file systems are left out.
std::vector<VolumeEntry> volumes_from_mounts(const std::vector<MountRecord>& mounts, const DeviceLookup& lookup);

// The deepest mount of `mounts` that holds `path` (whole components); later mounts win ties.
const MountRecord* mount_holding(const std::vector<MountRecord>& mounts, std::string_view path);

}  // namespace vorn::platform
