// The volume list on Linux: /proc/self/mountinfo for the mounts, /sys for the disk
// behind each one, statvfs for sizes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include "platform/linux/mount_table.hpp"
#include "platform/platform.hpp"
#include "platform/volumes.hpp"

namespace vorn::platform {
namespace {

constexpr const char* kMountTable = "/proc/self/mountinfo";
constexpr const char* kSysfs = "/sys";
constexpr const char* kUdevData = "/run/udev/data";
// STATX_MNT_ID_UNIQUE (Linux 6.8): a mount number that is never reused; older headers
// lack the name, older kernels leave the bit unset.
constexpr unsigned kStatxUniqueMountId = 0x00004000U;

Result<std::vector<MountRecord>> read_mount_table() {
  Result<std::string> text = read_whole_file(kMountTable);
  if (!text.is_ok()) return text.status();
  return visible_mounts(parse_mountinfo(text.value()));
}

std::optional<BlockDeviceFacts> device_behind(const MountRecord& mount) {
  // Most file systems report their device in the mount table; btrfs reports an
  // anonymous number (major 0), so its source device node decides.
  if (mount.major != 0) {
    if (auto facts = block_device_facts(kSysfs, mount.major, mount.minor)) return facts;
  }
  if (mount.source.empty() || mount.source[0] != '/') return std::nullopt;
  struct stat status {};
  if (::stat(mount.source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  return block_device_facts(kSysfs, major(status.st_rdev), minor(status.st_rdev));
}

}  // namespace

Result<std::vector<VolumeEntry>> list_volumes() {
  Result<std::vector<MountRecord>> mounts = read_mount_table();
  if (!mounts.is_ok()) return mounts.status();
  std::vector<VolumeEntry> volumes = volumes_from_mounts(mounts.value(), device_behind);
  for (VolumeEntry& volume : volumes) {
    if (volume.is_network) continue;  // see volumes.hpp: statvfs may hang on a lost server
    struct statvfs sizes {};
    if (::statvfs(volume.mount_point.c_str(), &sizes) != 0) continue;
    volume.total_bytes = static_cast<std::uint64_t>(sizes.f_blocks) * sizes.f_frsize;
    volume.free_bytes = static_cast<std::uint64_t>(sizes.f_bfree) * sizes.f_frsize;
    // Root may write ext4's reserved blocks, which f_bavail leaves out.
    const bool takes_reserve = ::geteuid() == 0 && volume.filesystem.starts_with("ext");
    volume.writable_bytes = static_cast<std::uint64_t>(takes_reserve ? sizes.f_bfree : sizes.f_bavail) * sizes.f_frsize;
    volume.filesystem_id = sizes.f_fsid;
    struct statx info {};
    if (::statx(AT_FDCWD, volume.mount_point.c_str(), AT_NO_AUTOMOUNT, kStatxUniqueMountId, &info) == 0 &&
        (info.stx_mask & kStatxUniqueMountId) != 0) {
      volume.mount_id = info.stx_mnt_id;
    }
  }
  return volumes;
}

Result<std::vector<std::string>> list_volume_mount_points() {
  Result<std::vector<MountRecord>> mounts = read_mount_table();
  if (!mounts.is_ok()) return mounts.status();
  std::vector<std::string> points;
  for (VolumeEntry& volume : volumes_from_mounts(mounts.value(), device_behind)) {
    points.push_back(std::move(volume.mount_point));
  }
  return points;
}

std::vector<MountPoint> mount_points_below(std::string_view folder) {
  std::vector<MountPoint> found;
  const Result<std::vector<MountRecord>> mounts = read_mount_table();
  if (!mounts.is_ok()) return found;
  for (const MountRecord& mount : mounts.value()) {
    if (mount.mount_point != folder && mount_point_holds(folder, mount.mount_point)) {
      found.push_back({mount.mount_point, mount.fs_type});
    }
  }
  return found;
}

std::optional<std::string> filesystem_type_at(std::string_view path) {
  Result<std::vector<MountRecord>> mounts = read_mount_table();
  if (!mounts.is_ok()) return std::nullopt;
  const MountRecord* mount = mount_holding(mounts.value(), path);
  if (mount == nullptr) return std::nullopt;
  return mount->fs_type;
}

DiskIdentity disk_identity_at(std::string_view path) {
  Result<std::vector<MountRecord>> mounts = read_mount_table();
  if (!mounts.is_ok()) return {};
  const MountRecord* mount = mount_holding(mounts.value(), path);
  if (mount == nullptr) return {};
  unsigned device_major = mount->major;
  unsigned device_minor = mount->minor;
  // btrfs reports an anonymous device number; its source node names the disk.
  if (device_major == 0) {
    struct stat status {};
    if (mount->source.empty() || mount->source[0] != '/' || ::stat(mount->source.c_str(), &status) != 0 ||
        !S_ISBLK(status.st_mode)) {
      return {};
    }
    device_major = major(status.st_rdev);
    device_minor = minor(status.st_rdev);
  }
  return disk_identity(kSysfs, kUdevData, device_major, device_minor);
}

std::optional<MountFacts> mount_facts_at(std::string_view path) {
  Result<std::vector<MountRecord>> mounts = read_mount_table();
  if (!mounts.is_ok()) return std::nullopt;
  const MountRecord* mount = mount_holding(mounts.value(), path);
  if (mount == nullptr) return std::nullopt;
  return MountFacts{mount->mount_point, mount->fs_type, mount->super_options};
}

}  // namespace vorn::platform

namespace vorn::platform {

std::optional<std::string> loop_backing_file(std::string_view device) {
  constexpr std::string_view kLoopPrefix = "/dev/loop";
  if (!device.starts_with(kLoopPrefix) || device.size() == kLoopPrefix.size()) return std::nullopt;
  const std::string_view number = device.substr(kLoopPrefix.size());
  if (number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  Result<std::string> text =
      read_whole_file(std::string(kSysfs) + "/block/loop" + std::string(number) + "/loop/backing_file");
  if (!text.is_ok()) return std::nullopt;
  std::string path = text.value();
  while (!path.empty() && path.back() == '\n') path.pop_back();
  if (path.empty() || path.front() != '/' || path.ends_with(" (deleted)")) return std::nullopt;
  return path;
}

}  // namespace vorn::platform
