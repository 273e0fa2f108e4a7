// Mount table parsing and /sys block-device facts.
#include "platform/linux/mount_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <system_error>

#include "util/utf8_text.hpp"

namespace vorn::platform {
namespace {

std::vector<std::string_view> split_fields(std::string_view line) { return split_skipping_empty(line, ' '); }

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, newline and backslash in paths as \ooo.
std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded; any other backslash is copied as
    // it stands. For "\040" the digits give (0 << 6) | (4 << 3) | 0 = 32, a space. The extra step
    // of 3, with the loop's own increment, passes all four characters.
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) && is_octal(field[i + 3])) {
      out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// Succeeds only when the whole text is one number that fits the type: empty text, trailing
// characters ("8x"), overflow and a minus sign for an unsigned type all fail, and `value` then
// keeps what it held.
template <typename Number>
bool parse_number(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<MountRecord> parse_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_fields(line);
  // id parent M:m root mount-point options [optional fields...] - type source super-options
  const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
  // Six fixed fields come before the "-", then any number of optional ones, so its position is
  // searched for, not assumed. After it at least type and source must follow. In "22 1 8:2 / /
  // rw,relatime shared:1 - ext4 /dev/sda2 rw" it stands at index 7 with four fields counted from
  // it, so the line passes.
  if (separator == fields.end() || separator - fields.begin() < 6 || fields.end() - separator < 3) return std::nullopt;
  MountRecord record;
  const std::string_view device = fields[2];
  const std::size_t colon = device.find(':');
  // The colon test must come first: with npos, `colon + 1` would wrap to 0 and the whole field
  // would be read as the minor number.
  if (colon == std::string_view::npos || !parse_number(fields[0], record.mount_id) ||
      !parse_number(fields[1], record.parent_id) || !parse_number(device.substr(0, colon), record.major) ||
      !parse_number(device.substr(colon + 1), record.minor)) {
    return std::nullopt;
  }
  // Escapes are undone only after the split. Decoding the line first would turn "\040" into a real
  // space and cut a path in two.
  record.root = unescape(fields[3]);
  record.mount_point = unescape(fields[4]);
  record.mount_options = unescape(fields[5]);
  record.fs_type = unescape(separator[1]);
  record.source = unescape(separator[2]);
  // Super options may be missing: the line is still kept, with the text left empty.
  if (fields.end() - separator > 3) record.super_options = unescape(separator[3]);
  if (record.mount_point.empty() || record.mount_point[0] != '/') return std::nullopt;
  return record;
}

// Nothing when the file cannot be opened or is empty; a file whose first line is blank gives an
// empty string instead. Callers may compare the result directly with "1", since an empty optional
// equals no text.
std::optional<std::string> first_line_of(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  if (!stream || !std::getline(stream, line)) return std::nullopt;
  return line;
}

// "usb2" matches; "usb" alone and names with anything but digits after it do not.
bool is_usb_port_folder(const std::string& name) {
  return name.size() > 3 && name.compare(0, 3, "usb") == 0 &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A disk is removable when it says so or hangs below a USB port; a device-mapper or
// RAID disk is removable when one of the disks it is built on is.
bool disk_is_removable(const std::filesystem::path& disk_folder, int depth) {
  if (first_line_of(disk_folder / "removable") == "1") return true;
  // This looks at the components of the path itself, so the folder must already be resolved:
  // through a /sys/dev/block link the USB port would not show.
  for (const auto& part : disk_folder) {
    if (is_usb_port_folder(part.string())) return true;
  }
  // Bounds the recursion through stacked disks. The first disk has depth 0; one at depth 4 is
  // still tested itself, but the disks below it are not followed.
  if (depth >= 4) return false;
  std::error_code error;
  // Without a "slaves" folder the iterator starts at its end and the loop is skipped.
  for (const auto& slave : std::filesystem::directory_iterator(disk_folder / "slaves", error)) {
    std::filesystem::path folder = std::filesystem::canonical(slave.path(), error);
    if (error) continue;
    // A slave may be a partition, such as sdb1 under dm-0; the removable flag is read from its
    // disk, sdb, one folder up.
    if (std::filesystem::exists(folder / "partition", error)) folder = folder.parent_path();
    if (disk_is_removable(folder, depth + 1)) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 16> kNetworkFilesystems = {
    "nfs",   "nfs4",   "cifs",  "smb3",      "smbfs",          "ncpfs",      "9p",          "ceph",
    "afs",   "coda",   "lustre", "glusterfs", "fuse.glusterfs", "fuse.sshfs", "fuse.rclone", "davfs"};

// Compressed or read-only images: nothing on them can be shredded, wiped or trimmed.
constexpr std::array<std::string_view, 4> kImageFilesystems = {"squashfs", "erofs", "cramfs", "iso9660"};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_excluded_disk(std::string_view disk) {
  // sr: optical drives; zram and ram (brd): RAM disks.
  if (starts_with(disk, "sr") || starts_with(disk, "zram")) return true;
  // A digit must follow "ram", so "ram0" is left out while a longer name that merely begins with
  // those letters is not.
  return starts_with(disk, "ram") && disk.size() > 3 && disk[3] >= '0' && disk[3] <= '9';
}

// Compares whole options: "ro" is found in "ro,relatime" but not in "rw,errors=remount-ro".
bool has_option(std::string_view options, std::string_view name) {
  const std::vector<std::string_view> names = split_skipping_empty(options, ',');
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Counts where components begin, so doubled or trailing slashes add nothing: "/" is 0, "/boot/efi"
// is 2.
std::size_t depth_of(std::string_view path) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/' && (i == 0 || path[i - 1] == '/')) ++depth;
  }
  return depth;
}

}  // namespace

std::vector<MountRecord> parse_mountinfo(std::string_view text) {
  std::vector<MountRecord> records;
  while (!text.empty()) {
    // On a last line without a newline find() returns npos, which the minimum turns into the rest
    // of the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (auto record = parse_line(text.substr(0, end))) records.push_back(std::move(*record));
    // Drops the line and its newline. The clamp matters on the last line, where `end + 1` would
    // pass the end of the text.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return records;
}

std::vector<MountRecord> visible_mounts(std::vector<MountRecord> mounts) {
  std::vector<MountRecord> visible;
  for (const MountRecord& mount : mounts) {
    // With mount 35 on /data and mount 36 on /data whose parent is 35, 35 is covered and 36 stays.
    // Both conditions are needed: every ordinary submount also names its parent, but sits on
    // another path. The id comparison keeps a mount listed as its own parent from hiding itself.
    const bool is_covered = std::any_of(mounts.begin(), mounts.end(), [&](const MountRecord& other) {
      return other.parent_id == mount.mount_id && other.mount_id != mount.mount_id &&
             other.mount_point == mount.mount_point;
    });
    if (!is_covered) visible.push_back(mount);
  }
  return visible;
}

bool is_network_filesystem(std::string_view fs_type) {
  return std::find(kNetworkFilesystems.begin(), kNetworkFilesystems.end(), fs_type) != kNetworkFilesystems.end();
}

std::optional<BlockDeviceFacts> block_device_facts(const std::filesystem::path& sysfs_root, unsigned major,
                                                   unsigned minor) {
  std::error_code error;
  const std::filesystem::path link = sysfs_root / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
  std::filesystem::path disk = std::filesystem::canonical(link, error);
  // Anonymous device numbers, such as 0:21 for proc, have no link here and end as "nothing".
  if (error) return std::nullopt;
  // A partition's queue and removable flag belong to its disk, the folder above it.
  if (std::filesystem::exists(disk / "partition", error)) disk = disk.parent_path();
  BlockDeviceFacts facts;
  facts.disk_name = disk.filename().string();
  // A missing or unexpected flag gives kUnknown, not a guess.
  const std::optional<std::string> rotational = first_line_of(disk / "queue" / "rotational");
  facts.media = rotational == "1"   ? MediaKind::kRotating
                : rotational == "0" ? MediaKind::kSolidState
                                    : MediaKind::kUnknown;
  facts.is_removable = disk_is_removable(disk, 0);
  return facts;
}

namespace {

std::string trimmed_line(const std::filesystem::path& file) {
  return trim_unicode_white_space(first_line_of(file).value_or(""));
}

// udev's "E:NAME=value" properties of one device.
std::string udev_property(const std::filesystem::path& record, std::string_view name) {
  std::ifstream stream(record);
  std::string line;
  // The "=" belongs to the prefix, so asking for ID_MODEL does not match a longer name such as
  // ID_MODEL_ENC.
  const std::string prefix = "E:" + std::string(name) + "=";
  while (std::getline(stream, line)) {
    if (line.starts_with(prefix)) return trim_unicode_white_space(std::string_view(line).substr(prefix.size()));
  }
  return {};
}

}  // namespace

DiskIdentity disk_identity(const std::filesystem::path& sysfs_root, const std::filesystem::path& udev_data,
                           unsigned major, unsigned minor) {
  DiskIdentity identity;
  std::error_code error;
  const std::filesystem::path link = sysfs_root / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
  std::filesystem::path disk = std::filesystem::canonical(link, error);
  if (error) return identity;
  if (std::filesystem::exists(disk / "partition", error)) disk = disk.parent_path();
  // An NVMe namespace's "device" is its controller, which holds model and serial.
  identity.make = trimmed_line(disk / "device" / "vendor");
  // "ATA" is the SCSI layer's stand-in for every SATA disk, not a maker.
  if (identity.make == "ATA") identity.make.clear();
  identity.model = trimmed_line(disk / "device" / "model");
  identity.serial = trimmed_line(disk / "device" / "serial");
  // Some disks, virtio ones for instance, keep the serial in their own folder and not under
  // "device".
  if (identity.serial.empty()) identity.serial = trimmed_line(disk / "serial");
  // The udev record is looked up by the disk's own number, not the one passed in: for partition
  // 8:1 the disk's "dev" file says 8:0, so the record is "b8:0".
  const std::string number = trimmed_line(disk / "dev");
  if (!number.empty()) {
    const std::filesystem::path record = udev_data / ("b" + number);
    if (identity.make.empty()) identity.make = udev_property(record, "ID_VENDOR");
    // Needed a second time, because udev can report the same "ATA" that was just cleared above.
    if (identity.make == "ATA") identity.make.clear();
    if (identity.model.empty()) identity.model = udev_property(record, "ID_MODEL");
    if (identity.serial.empty()) identity.serial = udev_property(record, "ID_SERIAL_SHORT");
  }
  return identity;
}

std::vector<VolumeEntry> volumes_from_mounts(const std::vector<MountRecord>& mounts, const DeviceLookup& lookup) {
  std::vector<VolumeEntry> volumes;
  for (const MountRecord& mount : mounts) {
    // A mount point that is not valid UTF-8 could only be offered by a lossy text, which
    // may name another mount point: such a volume is left out rather than misnamed.
    if (!is_valid_utf8(mount.mount_point)) continue;
    VolumeEntry entry;
    entry.mount_point = mount.mount_point;
    entry.filesystem = utf8_lossy(mount.fs_type);
    entry.device = utf8_lossy(mount.source);
    entry.device_number = std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    entry.mount_id = static_cast<std::uint64_t>(mount.mount_id);
    entry.filesystem_root = utf8_lossy(mount.root);
    // Read-only either way: this mount alone, or the whole file system.
    entry.is_read_only = has_option(mount.mount_options, "ro") || has_option(mount.super_options, "ro");
    // Decided before the lookup: a share has no block device and would be dropped below as a
    // pseudo file system. Its media, disk name and removable flag keep their defaults.
    if (is_network_filesystem(mount.fs_type)) {
      entry.is_network = true;
      volumes.push_back(std::move(entry));
      continue;
    }
    // Also tested ahead of the lookup, since an image on a loop device does have a block device
    // and would otherwise be listed.
    if (std::find(kImageFilesystems.begin(), kImageFilesystems.end(), mount.fs_type) != kImageFilesystems.end()) {
      continue;
    }
    const std::optional<BlockDeviceFacts> device = lookup(mount);
    if (!device || is_excluded_disk(device->disk_name)) continue;
    entry.is_removable = device->is_removable;
    entry.media = device->media;
    entry.disk_name = device->disk_name;
    volumes.push_back(std::move(entry));
  }
  // The sort must be stable for mounts of equal depth to keep their table order.
  std::stable_sort(volumes.begin(), volumes.end(), [](const VolumeEntry& a, const VolumeEntry& b) {
    return depth_of(a.mount_point) > depth_of(b.mount_point);
  });
  return volumes;
}

// The result points into `mounts` and is valid only while that vector lives unchanged; it is null
// when no mount holds the path, as for a relative one.
const MountRecord* mount_holding(const std::vector<MountRecord>& mounts, std::string_view path) {
  const MountRecord* best = nullptr;
  for (const MountRecord& mount : mounts) {
    // ">=" rather than ">" lets the later of two mounts on the same folder win, which is the one
    // lying on top.
    if (mount_point_holds(mount.mount_point, path) &&
        (best == nullptr || depth_of(mount.mount_point) >= depth_of(best->mount_point))) {
      best = &mount;
    }
  }
  return best;
}

}  // namespace vorn::platform
