#include "platform/linux/mount_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace vorn::platform {
namespace {

// A desktop's table: optional fields, octal escapes, a btrfs subvolume with an
// anonymous device number, pseudo file systems, a snap, a DVD, a share, a zram disk,
// an over-mounted folder, two malformed lines, and a mount point that is not UTF-8.
constexpr std::string_view kMountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw - sysfs sysfs rw\n"
    "25 22 0:5 / /dev rw - devtmpfs udev rw,size=8000k\n"
    "26 22 0:25 / /run rw - tmpfs tmpfs rw,mode=755\n"
    "27 22 259:1 / /boot/efi rw shared:30 master:2 - vfat /dev/nvme0n1p1 rw,fmask=0077\n"
    "28 22 0:40 /@home /home rw,relatime shared:31 - btrfs /dev/nvme0n1p2 rw,ssd,subvol=/@home\n"
    "29 22 7:3 / /snap/core/1234 ro shared:40 - squashfs /dev/loop3 ro\n"
    "30 26 8:17 / /media/ann/My\\040Stick rw,nosuid - vfat /dev/sdb1 rw\n"
    "31 26 11:0 / /media/ann/DVD ro - udf /dev/sr0 ro\n"
    "32 22 0:50 / /mnt/nas rw - nfs4 nas:/export rw,vers=4.2\n"
    "33 22 0:51 / /mnt/back\\134slash\\011tab rw - fuse.sshfs ann@host:/srv rw\n"
    "34 22 252:0 / /mnt/ram rw - ext4 /dev/zram0 rw\n"
    "35 22 8:3 / /data rw - xfs /dev/sda3 rw\n"
    "36 35 0:60 / /data rw - tmpfs tmpfs rw\n"
    "37 22 0:61 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw,lowerdir=/a\n"
    "garbage line without separator\n"
    "38 22 8:4 / relative rw - ext4 /dev/sda4 rw\n"
    "40 22 8:6 / /mnt/bad\xff rw - ext4 /dev/sda6 rw\n"
    "39 22 8:5 / /mnt/trailing ro,relatime - ext4 /dev/sda5 rw";

TEST(MountTable, ParsesFieldsAndUndoesOctalEscapes) {
  const std::vector<MountRecord> mounts = parse_mountinfo(kMountinfo);
  ASSERT_EQ(mounts.size(), 18u);  // the garbage line and the relative mount point are dropped
  EXPECT_EQ(mounts[0].mount_point, "/");
  EXPECT_EQ(mounts[0].fs_type, "ext4");
  EXPECT_EQ(mounts[0].source, "/dev/sda2");
  EXPECT_EQ(mounts[0].major, 8u);
  EXPECT_EQ(mounts[0].minor, 2u);
  EXPECT_EQ(mounts[5].mount_point, "/boot/efi");  // two optional fields before "-"
  EXPECT_EQ(mounts[5].fs_type, "vfat");
  EXPECT_EQ(mounts[6].root, "/@home");
  EXPECT_EQ(mounts[8].mount_point, "/media/ann/My Stick");
  EXPECT_EQ(mounts[11].mount_point, "/mnt/back\\slash\ttab");
  EXPECT_EQ(mounts[11].fs_type, "fuse.sshfs");
  EXPECT_EQ(mounts[16].mount_point, "/mnt/bad\xff");  // the bytes as they are
  EXPECT_EQ(mounts[17].mount_point, "/mnt/trailing");  // last line without a newline
  EXPECT_EQ(mounts[14].mount_id, 36);
  EXPECT_EQ(mounts[14].parent_id, 35);
}

TEST(MountTable, BuildsVolumesDeepestFirst) {
  const std::vector<MountRecord> mounts = visible_mounts(parse_mountinfo(kMountinfo));
  // The fake /sys: which devices are block devices and what their disks say.
  const std::map<std::pair<unsigned, unsigned>, BlockDeviceFacts> devices = {
      {{8, 2}, {"sda", MediaKind::kRotating, false}},      {{259, 1}, {"nvme0n1", MediaKind::kSolidState, false}},
      {{259, 2}, {"nvme0n1", MediaKind::kSolidState, false}}, {{7, 3}, {"loop3", MediaKind::kUnknown, false}},
      {{8, 17}, {"sdb", MediaKind::kUnknown, true}},       {{11, 0}, {"sr0", MediaKind::kRotating, true}},
      {{252, 0}, {"zram0", MediaKind::kSolidState, false}}, {{8, 3}, {"sda", MediaKind::kRotating, false}},
      {{8, 5}, {"sda", MediaKind::kRotating, false}},    {{8, 6}, {"sda", MediaKind::kRotating, false}},
  };
  const DeviceLookup lookup = [&](const MountRecord& mount) -> std::optional<BlockDeviceFacts> {
    std::pair<unsigned, unsigned> number{mount.major, mount.minor};
    if (mount.source == "/dev/nvme0n1p2") number = {259, 2};  // btrfs: found through its source
    const auto found = devices.find(number);
    if (found == devices.end()) return std::nullopt;
    return found->second;
  };
  const std::vector<VolumeEntry> volumes = volumes_from_mounts(mounts, lookup);
  std::vector<std::string> points;
  for (const VolumeEntry& volume : volumes) points.push_back(volume.mount_point);
  // Left out: pseudo file systems, the snap, the DVD, the RAM disk, the hidden xfs
  // under the tmpfs at /data, the overlay, and the mount point only a lossy text could
  // name (it might name another volume's).
  const std::vector<std::string> expected = {"/media/ann/My Stick", "/boot/efi", "/mnt/nas",
                                             "/mnt/back\\slash\ttab", "/mnt/trailing", "/home", "/"};
  EXPECT_EQ(points, expected);
  EXPECT_TRUE(volumes[0].is_removable);
  EXPECT_EQ(volumes[0].filesystem, "vfat");
  EXPECT_EQ(volumes[1].media, MediaKind::kSolidState);
  EXPECT_TRUE(volumes[2].is_network);
  EXPECT_EQ(volumes[2].filesystem, "nfs4");
  EXPECT_TRUE(volumes[3].is_network);
  EXPECT_EQ(volumes[5].filesystem, "btrfs");
  EXPECT_EQ(volumes[5].media, MediaKind::kSolidState);
  EXPECT_EQ(volumes[6].media, MediaKind::kRotating);
  EXPECT_FALSE(volumes[6].is_network);
  // What the volume wipe tells volumes apart by, and refuses on.
  EXPECT_EQ(volumes[0].device, "/dev/sdb1");
  EXPECT_EQ(volumes[0].device_number, "8:17");
  EXPECT_EQ(volumes[5].filesystem_root, "/@home");
  EXPECT_EQ(volumes[6].filesystem_root, "/");
  EXPECT_TRUE(volumes[4].is_read_only);  // "ro" among this mount's own options
  EXPECT_FALSE(volumes[6].is_read_only);  // "errors=remount-ro" is no "ro"

  const MountRecord* holder = mount_holding(mounts, "/data/file");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->fs_type, "tmpfs");  // the covering mount, not the hidden xfs
  EXPECT_EQ(mount_holding(mounts, "/media/ann/My Stick/x")->fs_type, "vfat");
  EXPECT_EQ(mount_holding(mounts, "relative"), nullptr);
}

// A fake /sys tree: the device links point into a devices/ tree like the kernel's.
class SysfsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("vorn_sysfs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "dev" / "block");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Creates the disk folder (with its flags) and, when `partition` is given, a partition in it.
  void add_disk(const std::string& disk_path, const std::string& number, const char* rotational,
                const char* removable, const std::string& partition = "") {
    const std::filesystem::path disk = root_ / "devices" / disk_path;
    std::filesystem::create_directories(disk / "queue");
    if (rotational != nullptr) std::ofstream(disk / "queue" / "rotational") << rotational << "\n";
    std::ofstream(disk / "removable") << removable << "\n";
    std::filesystem::path device = disk;
    if (!partition.empty()) {
      device = disk / partition;
      std::filesystem::create_directories(device);
      std::ofstream(device / "partition") << "1\n";
    }
    std::filesystem::create_directory_symlink(std::filesystem::relative(device, root_ / "dev" / "block"),
                                              root_ / "dev" / "block" / number);
  }

  std::filesystem::path root_;
};

TEST_F(SysfsFixture, ReadsMediaAndRemovableFromTheDisk) {
  add_disk("pci0000:00/0000:00:17.0/ata1/host0/block/sda", "8:1", "1", "0", "sda1");
  add_disk("pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1", "259:0", "0", "0");
  add_disk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdb", "8:17", "0", "0", "sdb1");
  add_disk("pci0000:00/0000:00:14.0/ata3/host2/block/sdc", "8:33", "1", "1", "sdc1");
  add_disk("virtual/block/loop0", "7:0", nullptr, "0");
  add_disk("virtual/block/dm-0", "253:0", "0", "0");
  std::filesystem::create_directories(root_ / "devices" / "virtual/block/dm-0/slaves");
  std::filesystem::create_directory_symlink(root_ / "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdb/sdb1",
                                            root_ / "devices/virtual/block/dm-0/slaves/sdb1");

  const struct {
    unsigned major, minor;
    const char* disk;
    MediaKind media;
    bool is_removable;
  } cases[] = {
      {8, 1, "sda", MediaKind::kRotating, false},       // partition: the disk's flags
      {259, 0, "nvme0n1", MediaKind::kSolidState, false},
      {8, 17, "sdb", MediaKind::kSolidState, true},     // below a USB port
      {8, 33, "sdc", MediaKind::kRotating, true},       // says removable
      {7, 0, "loop0", MediaKind::kUnknown, false},      // no queue/rotational
      {253, 0, "dm-0", MediaKind::kSolidState, true},   // built on a USB partition
  };
  for (const auto& c : cases) {
    const std::optional<BlockDeviceFacts> facts = block_device_facts(root_, c.major, c.minor);
    ASSERT_TRUE(facts.has_value()) << c.disk;
    EXPECT_EQ(facts->disk_name, c.disk);
    EXPECT_EQ(facts->media, c.media) << c.disk;
    EXPECT_EQ(facts->is_removable, c.is_removable) << c.disk;
  }
  EXPECT_FALSE(block_device_facts(root_, 0, 21).has_value());
}

TEST_F(SysfsFixture, NamesTheDiskFromSysfsThenUdevAndInventsNothing) {
  const auto write = [](const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  const std::filesystem::path devices = root_ / "devices" / "pci0000:00";
  add_disk("pci0000:00/ata1/host0/block/sda", "8:1", "1", "0", "sda1");
  write(devices / "ata1/host0/block/sda/dev", "8:0\n");
  write(devices / "ata1/host0/block/sda/device/vendor", "ATA     \n");
  write(devices / "ata1/host0/block/sda/device/model", "Samsung SSD 860 \n");
  add_disk("pci0000:00/nvme/nvme0/nvme0n1", "259:0", "0", "0");
  write(devices / "nvme/nvme0/nvme0n1/dev", "259:0\n");
  write(devices / "nvme/nvme0/nvme0n1/device/model", "WDC PC SN730\n");
  write(devices / "nvme/nvme0/nvme0n1/device/serial", "  2024ABC  \n");
  add_disk("pci0000:00/virtio1/block/vda", "254:0", "1", "0");
  write(devices / "virtio1/block/vda/dev", "254:0\n");
  write(devices / "virtio1/block/vda/device/vendor", "0x1af4\n");
  write(devices / "virtio1/block/vda/serial", "disk-7\n");
  add_disk("virtual/block/loop0", "7:0", nullptr, "0");
  // udev knows the SATA disk's serial; the "ATA" it also gives as vendor is no maker.
  write(root_ / "udev" / "b8:0", "S:disk/by-id/x\nE:ID_VENDOR=ATA\nE:ID_MODEL=Samsung_SSD_860\nE:ID_SERIAL_SHORT=S3Z9NB0K\n");

  const struct {
    unsigned major, minor;
    const char *make, *model, *serial;
  } cases[] = {
      {8, 1, "", "Samsung SSD 860", "S3Z9NB0K"},  // a partition: its disk
      {259, 0, "", "WDC PC SN730", "2024ABC"},
      {254, 0, "0x1af4", "", "disk-7"},
      {7, 0, "", "", ""},
      {9, 9, "", "", ""},  // no such device
  };
  for (const auto& c : cases) {
    const DiskIdentity identity = disk_identity(root_, root_ / "udev", c.major, c.minor);
    EXPECT_EQ(identity.make, c.make) << c.major << ":" << c.minor;
    EXPECT_EQ(identity.model, c.model) << c.major << ":" << c.minor;
    EXPECT_EQ(identity.serial, c.serial) << c.major << ":" << c.minor;
  }
}

}  // namespace
}  // namespace vorn::platform
