#include "storage/volume_selection.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vorn {
namespace {

VolumeEntry volume(std::string mount_point, std::string device, std::string number) {
  VolumeEntry entry;
  entry.mount_point = std::move(mount_point);
  entry.filesystem = "ext4";
  entry.device = std::move(device);
  entry.device_number = std::move(number);
  return entry;
}

// A machine: the system on sda2, /home on its own partition, the data folder on a
// data disk, a bind mount of the system disk, a btrfs subvolume of /home's disk, a
// share, a read-only stick, two wipeable sticks, a volume inside the one holding
// the home folder, and one mounted over a system folder.
std::vector<VolumeEntry> machine() {
  std::vector<VolumeEntry> volumes;
  VolumeEntry stick = volume("/media/ann/STICK", "/dev/sdb1", "8:17");
  stick.is_removable = true;
  VolumeEntry locked = volume("/media/ann/LOCKED", "/dev/sdc1", "8:33");
  locked.is_removable = true;
  locked.is_read_only = true;
  VolumeEntry share = volume("/mnt/nas", "nas:/export", "0:50");
  share.is_network = true;
  VolumeEntry bind = volume("/mnt/system-copy", "/dev/sda2", "8:2");
  VolumeEntry subvolume = volume("/mnt/snapshots", "/dev/nvme0n1p2", "0:41");
  VolumeEntry part = volume("/mnt/part", "/dev/sdd1", "8:49");
  part.filesystem_root = "/photos";
  VolumeEntry scratch = volume("/mnt/scratch", "/dev/sde1", "8:65");
  VolumeEntry run_media = volume("/run/media/ann/CARD", "/dev/mmcblk0p1", "179:1");
  run_media.is_removable = true;
  VolumeEntry in_home = volume("/home/ann/usb", "/dev/sdf1", "8:81");
  VolumeEntry boot = volume("/boot/efi", "/dev/sda1", "8:1");
  VolumeEntry data = volume("/srv-data", "/dev/sdg1", "8:97");
  VolumeEntry home = volume("/home", "/dev/nvme0n1p2", "0:40");
  VolumeEntry root = volume("/", "/dev/sda2", "8:2");
  volumes = {stick, locked, share, bind, subvolume, part, scratch, run_media, in_home, boot, data, home, root};
  return volumes;
}

VolumeGuards guards() {
  VolumeGuards guards;
  guards.protected_folders = {{"/", "system"},
                              {"/home/ann", "home"},
                              {"/srv-data/ann/VornShredder", "data"}};
  // The policy, as far as these mount points go: system folders refused.
  guards.check_mount_point = [](std::string_view mount_point) {
    const bool is_system = mount_point.starts_with("/boot") || mount_point.starts_with("/run/");
    return SafetyVerdict{!is_system, is_system ? "policy" : ""};
  };
  return guards;
}

TEST(VolumeSelection, RefusesEveryVolumeThatMustStay) {
  const std::vector<VolumeChoice> choices = judge_volumes(machine(), guards());
  const std::map<std::string, std::string> expected = {
      {"/media/ann/STICK", ""},
      {"/media/ann/LOCKED", "Mounted read-only"},
      {"/mnt/nas", "Network share"},
      {"/mnt/system-copy", "system"},  // another mount of the system's file system
      {"/mnt/snapshots", "home"},      // btrfs: another subvolume of the home folder's device
      {"/mnt/part", "Only the folder /photos"},
      {"/mnt/scratch", ""},
      {"/run/media/ann/CARD", "policy"},
      {"/home/ann/usb", ""},  // inside the home folder, but not holding it
      {"/boot/efi", "policy"},
      {"/srv-data", "data"},
      {"/home", "home"},
      {"/", "system"},
  };
  ASSERT_EQ(choices.size(), expected.size());
  for (const VolumeChoice& choice : choices) {
    const std::string& want = expected.at(choice.volume.mount_point);
    EXPECT_EQ(choice.is_selectable, want.empty()) << choice.volume.mount_point << ": " << choice.reason;
    EXPECT_TRUE(choice.reason.starts_with(want)) << choice.volume.mount_point << ": " << choice.reason;
  }
  // Removable first, each group in list order.
  EXPECT_EQ(choices[0].volume.mount_point, "/media/ann/STICK");
  EXPECT_EQ(choices[1].volume.mount_point, "/media/ann/LOCKED");
  EXPECT_EQ(choices[2].volume.mount_point, "/run/media/ann/CARD");
  EXPECT_EQ(choices[3].volume.mount_point, "/mnt/nas");
  EXPECT_EQ(choices.back().volume.mount_point, "/");

  EXPECT_TRUE(find_choice(choices, "/mnt/scratch")->is_selectable);
  EXPECT_FALSE(find_choice(choices, "/mnt/scratch/").has_value());  // exact mount points only
  EXPECT_FALSE(find_choice(choices, "/mnt").has_value());
}

TEST(VolumeSelection, ItemsStayOnTheChosenFileSystem) {
  const std::string mount = "/mnt/scratch";
  const struct {
    const char* path;
    std::optional<std::string> holding_mount;
    bool is_link;
    bool is_device;
    bool allowed;
  } cases[] = {
      {"/mnt/scratch/report.pdf", mount, false, false, true},
      {"/mnt/scratch/etc", mount, true, true, true},  // a link to a device: removed as a link
      {"/mnt/scratch/home/ann", mount, false, false, true},  // the stick's folders, not the system's
      {"/mnt/scratch/lost+found/#12", mount, false, false, true},
      {"/mnt/scratch/sda", mount, false, true, false},  // a device node on the stick
      {"/mnt/scratch", mount, false, false, false},      // the mount point stays
      {"/mnt/scratch/inner/x", "/mnt/scratch/inner", false, false, false},  // another mount inside
      {"/mnt/scratch/y", std::nullopt, false, false, false},
      {"/mnt/scratch2/y", "/mnt/scratch2", false, false, false},
  };
  for (const auto& sample : cases) {
    const SafetyVerdict verdict = check_volume_item(sample.path, mount, {sample.holding_mount, sample.is_link, sample.is_device});
    EXPECT_EQ(verdict.allowed, sample.allowed) << sample.path;
    EXPECT_EQ(verdict.refusal.empty(), sample.allowed) << sample.path;
  }
}

// A Windows machine: the system on C:, the profile on D:, the data folder on E:, a
// card, a stick Wine maps to a host folder, a share and a read-only drive. The guards
// name their folders in other cases and separators than the volume list.
TEST(VolumeSelection, OnWindowsTheSystemProfileAndDataDrivesStay) {
  const auto drive = [](const char* root) {
    VolumeEntry entry;
    entry.mount_point = root;
    entry.device = root;
    entry.filesystem = "ntfs";
    return entry;
  };
  VolumeEntry card = drive("F:\\");
  card.is_removable = true;
  VolumeEntry host = drive("Z:\\");
  host.is_host_folder = true;
  VolumeEntry share = drive("N:\\");
  share.is_network = true;
  VolumeEntry locked = drive("R:\\");
  locked.is_read_only = true;
  const std::vector<VolumeEntry> volumes = {drive("C:\\"), drive("D:\\"), drive("E:\\"), card,
                                            drive("G:\\"), host,            share,           locked};
  VolumeGuards guards;
  guards.protected_folders = {{"c:\\", "system"},
                              {"d:/Users/ann", "home"},
                              {"E:\\ANN\\AppData\\Local\\VornShredder", "data"}};
  const VolumeGuards system = system_volume_guards("E:\\nonexistent\\VornShredder", {});
  guards.check_mount_point = system.check_mount_point;  // this machine's policy: drive roots pass it

  const std::vector<VolumeChoice> choices = judge_volumes(volumes, guards);
  const std::map<std::string, std::string> expected = {
      {"C:\\", "system"}, {"D:\\", "home"},          {"E:\\", "data"},
      {"F:\\", ""},       {"G:\\", ""},              {"Z:\\", "A folder of the Linux system Wine runs on"},
      {"N:\\", "Network share"}, {"R:\\", "Mounted read-only"},
  };
  ASSERT_EQ(choices.size(), expected.size());
  for (const VolumeChoice& choice : choices) {
    const std::string& want = expected.at(choice.volume.mount_point);
    EXPECT_EQ(choice.is_selectable, want.empty()) << choice.volume.mount_point << ": " << choice.reason;
    EXPECT_TRUE(choice.reason.starts_with(want)) << choice.volume.mount_point << ": " << choice.reason;
  }
  // The drive as an operator may type it.
  for (const char* typed : {"g:/", "G:", "g:\\"}) {
    const std::optional<VolumeChoice> found = find_choice(choices, typed);
    ASSERT_TRUE(found.has_value()) << typed;
    EXPECT_EQ(found->volume.mount_point, "G:\\");
  }
  EXPECT_FALSE(find_choice(choices, "H:\\").has_value());

  // Its items: what lies on the drive, never the root itself or another drive's.
  const struct {
    const char* path;
    const char* holding;
    bool allowed;
  } items[] = {
      {"G:/report.pdf", "G:\\", true}, {"g:/Users/x", "G:\\", true}, {"G:/", "G:\\", false},
      {"G:\\", "G:\\", false},       {"H:/x", "H:\\", false},
  };
  for (const auto& item : items) {
    EXPECT_EQ(check_volume_item(item.path, "G:\\", {std::string(item.holding), false, false}).allowed, item.allowed)
        << item.path;
  }
}

TEST(VolumeSelection, TheSystemPolicyRefusesSystemMountPointsAndAcceptsMediaOnes) {
  const VolumeGuards system = system_volume_guards("/nonexistent-data/VornShredder", {});
  const struct {
    const char* mount_point;
    bool allowed;
  } cases[] = {
      {"/media/ann/STICK", true}, {"/mnt/usb", true},  {"/run/media/ann/CARD", true},
      {"/boot/efi", false},       {"/var/lib/x", false}, {"/home", false},
      {"/dev/shm", false},        {"/run/user/0", false}, {"/", false},
  };
  for (const auto& sample : cases) {
    EXPECT_EQ(system.check_mount_point(sample.mount_point).allowed, sample.allowed) << sample.mount_point;
  }
}

}  // namespace
}  // namespace vorn
