// One mounted volume as the volume list reports it, and the rule that finds the
// volume holding a path. Mount paths nest on Linux ("/" begins every path), so the
// list is ordered deepest mount first and matched on whole path components.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class MediaKind { kRotating, kSolidState, kUnknown };

struct VolumeEntry {
  std::string mount_point;  // "/", "/mnt/usb"
  std::string filesystem;   // as the system names it ("ext4"); callers upper-case it
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
  // What a write by this process can still take: less than free_bytes where blocks are
  // kept for the administrator, or (btrfs) where free space also holds metadata copies.
  std::uint64_t writable_bytes = 0;
  bool is_removable = false;
  bool is_network = false;
  MediaKind media = MediaKind::kUnknown;
  // Where the mount comes from ("/dev/sdb1", "server:/export") and the device number
  // ("8:17"; major 0 for btrfs and other anonymous devices): two mounts of one file
  // system share them.
  std::string device;
  std::string device_number;
  std::string filesystem_root = "/";  // the folder of the file system mounted here ("/" for all of it)
  bool is_read_only = false;
  // The mount's own number: the kernel's unique one where it has one (6.8 and later),
  // else the mount table's, which a later mount may reuse.
  std::uint64_t mount_id = 0;
  // The file system's id as statvfs gives it (from its UUID on ext4 and btrfs); 0
  // when unknown. A loop device and a mount number are both reused at once.
  std::uint64_t filesystem_id = 0;
  std::string disk_name;  // the disk behind it in /sys/block ("nvme0n1", "sda"); "" when none
  // A drive that Wine maps to a folder of its Linux host: no volume of its own, and
  // filling it would fill the host's.
  bool is_host_folder = false;
};

// The make, model and serial number of the disk behind a volume, as the system reports
// them; "" for what it does not say (a loop device, a virtual disk without a serial).
struct DiskIdentity {
  std::string make;
  std::string model;
  std::string serial;
};

// "<device number>#<file system id>#<mount number>": what a wipe request names besides
// the mount point, so a volume mounted in its place after the list was read is never
// wiped instead.
std::string volume_identity(const VolumeEntry& volume);

// Whether the folder `mount_point` is `path` or holds it, on whole components, case
// sensitive like Linux paths: "/mnt/usb" holds "/mnt/usb" and "/mnt/usb/x", not
// "/mnt/usb2/x"; "/" holds every absolute path. Below a Windows drive ("C:\") case
// and separator do not matter, as on its file systems: "C:\" holds "c:/Users".
bool mount_point_holds(std::string_view mount_point, std::string_view path);

// Whether two texts name the same mount point: equal, or the same drive root in
// either case and separator ("D:\", "d:/", "D:").
bool is_same_mount_point(std::string_view a, std::string_view b);

// Whether `path` is a Windows drive's root: "D:", "D:\" or "D:/".
bool is_drive_root(std::string_view path);

// The first entry of `volumes` whose mount path holds `absolute_path` (whole
// components: "/mnt/usb" holds "/mnt/usb/x" but not "/mnt/usb2/x").
std::optional<VolumeEntry> find_volume(const std::vector<VolumeEntry>& volumes, std::string_view absolute_path);

}  // namespace vorn
