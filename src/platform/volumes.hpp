// The mounted volumes of this machine, for storage profiles, the safety policy and
// the free-space job. Bodies in linux/volumes_linux.cpp.
//
// What counts as a volume: a mount backed by a block device (a disk, a partition, a
// device-mapper or RAID device, a loop-mounted image), except optical media, RAM disks
// (zram, brd) and read-only image file systems (squashfs, erofs, cramfs, iso9660),
// which hold nothing that can be shredded or trimmed. Pseudo and memory file systems
// (proc, sysfs, tmpfs, cgroup, overlay, ...) have no block device and are never listed.
//
// Network mounts (nfs, cifs, sshfs, ...) are listed too, flagged is_network, so that a
// path on a share is profiled as "network_share" instead of falling through to "/".
// Their sizes are 0 and their media kind unknown: statvfs on an unreachable server
// can block for minutes, and the list is read on the server thread. Callers that want
// local drives only (the free-space job) skip entries with is_network.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/volume_entry.hpp"
#include "util/status.hpp"

namespace vorn::platform {

// Every volume, deepest mount point first (ties keep the system's order), once for each
// of its mount points. Fails only when the mount table cannot be read.
Result<std::vector<VolumeEntry>> list_volumes();

// The mount points of the same volumes, in the same order, without querying sizes or
// media (cheap enough to call for every item of a shred job).
Result<std::vector<std::string>> list_volume_mount_points();

// Every mount point strictly below `folder` (whole components) with its type, of any
// kind of mount: a volume, a bind mount, a tmpfs, a share. Empty when the mount table
// cannot be read.
struct MountPoint {
  std::string path;
  std::string fs_type;
};
std::vector<MountPoint> mount_points_below(std::string_view folder);

// The file-system type ("ext4", "tmpfs", "overlay") of the mount that holds `path`,
// whether or not it is a listed volume; nothing when the mount table cannot be read
// or no mount holds the path.
std::optional<std::string> filesystem_type_at(std::string_view path);

// The mount that holds `path`: where it is mounted, its type and the file system's
// own options (the part of the mount table after the type and source).
struct MountFacts {
  std::string mount_point;
  std::string fs_type;
  std::string super_options;
};
std::optional<MountFacts> mount_facts_at(std::string_view path);

// The disk behind the mount that holds `path` (a partition's whole disk); all ""
// when no block device is behind it or the system names none of it.
DiskIdentity disk_identity_at(std::string_view path);

// The image file a loop device ("/dev/loop3") reads and writes, as the kernel recorded
// its path; nothing for any other device or when the file is gone.
std::optional<std::string> loop_backing_file(std::string_view device);

}  // namespace vorn::platform
