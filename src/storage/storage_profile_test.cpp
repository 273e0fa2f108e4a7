/*
 * Runs detect_storage_profile against a made-up machine, so the results do not depend on the disks
 * of the host. The fake supplies a volume list, a path resolver and a file-system lookup, and the
 * tests compare the resulting profile field by field. One test walks paths through volume
 * matching, classification and advice, one takes the volumes away to expose the defaults, and one
 * covers cloud folder names. The fake sets no mount_type_and_options_at, so detection skips the
 * overwrite-reach step and the reach fields are not checked here.
 */
#include "storage/storage_profile.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vorn {
namespace {

// The expected texts are spelled out instead of taken from the header's constants, so a change of
// wording there fails here.
const char* const kTrim = "NIST SP 800-88 Rev. 2 (Clear) + Hardware TRIM";
// Expected only for a rotating disk outside a cloud folder.
const char* const kDod = "NIST SP 800-88 Rev. 2 (Clear)";
const char* const kCloud = "NIST SP 800-88 Rev. 2 (Clear) + Cloud Deletion";
const char* const kSsdAdvisory =
    "Storage media is Solid State (SSD/NVMe). A single-pass overwrite with cluster slack zeroing and OS TRIM "
    "deallocate is optimal to prevent premature NAND wear.";

std::string cloud_advisory(const std::string& provider) {
  return "Notice: Target path is inside a cloud-synchronized folder (" + provider +
         "). Local overwrites will delete local sectors, but remote snapshots may persist until cleared in your "
         "cloud web console.";
}

// The sizes are non-zero on purpose: a profile with 1000 and 400 took them from a matched volume,
// while one with 0 and 0 kept its defaults.
VolumeEntry volume(const char* mount_point, const char* filesystem, MediaKind media, bool removable = false,
                   bool network = false) {
  VolumeEntry entry;
  entry.mount_point = mount_point;
  entry.filesystem = filesystem;
  entry.media = media;
  entry.is_removable = removable;
  entry.is_network = network;
  entry.total_bytes = 1000;
  entry.free_bytes = 400;
  return entry;
}

// A machine with an internal SSD at /, a rotating data disk, a USB stick, a disk whose
// media kind could not be read, and an NFS share. Only a few paths exist.
StorageSystem machine() {
  StorageSystem system;
  // Deepest mounts come first, as StorageSystem requires. "/" must stay last, because a later test
  // removes it with pop_back().
  system.volumes = std::vector<VolumeEntry>{
      volume("/media/ann/STICK", "vfat", MediaKind::kSolidState, true),
      volume("/mnt/disk", "ext4", MediaKind::kRotating),
      volume("/mnt/odd", "xfs", MediaKind::kUnknown),
      volume("/mnt/nas", "nfs4", MediaKind::kUnknown, false, true),
      volume("/", "ext4", MediaKind::kSolidState),
  };
  // std::less<> lets find() take a string_view without building a std::string.
  const std::map<std::string, std::string, std::less<>> existing = {
      {"/mnt/disk/a.bin", "/mnt/disk/a.bin"},
      {"/home/ann/stick-link/f.txt", "/media/ann/STICK/f.txt"},
  };
  // The map is captured by copy because the local one ends with this function. A path not in it
  // yields nothing, and detection then matches the text as given: "/mnt/disk/new/file.txt" still
  // lands on "/mnt/disk".
  system.canonical_path = [existing](std::string_view path) -> std::optional<std::string> {
    const auto found = existing.find(path);
    return found == existing.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  // Detection passes the profile's mount point here, not the target path, and passes the default
  // "/" when no volume matched.
  system.filesystem_type_at = [](std::string_view root) -> std::optional<std::string> {
    for (const char* known : {"/media/ann/STICK", "/mnt/disk", "/mnt/odd", "/mnt/nas"}) {
      if (root == known) return std::nullopt;  // keeps the volume list's name
    }
    return root == "/" ? std::optional<std::string>("ext4") : std::nullopt;
  };
  return system;
}

TEST(StorageProfile, ClassifiesTheMediumOfTheHoldingVolume) {
  const struct {
    const char* path;
    const char* mount_point;
    const char* filesystem;
    const char* storage_type;
    // is_nvme follows from is_ssd and is_removable alone, so the network share, whose unknown
    // medium counts as solid-state, expects true and the USB stick false.
    bool is_rotational, is_ssd, is_nvme, is_removable, is_network;
    const char* standard;
    bool has_ssd_advisory;
  } cases[] = {
      {"/mnt/disk/a.bin", "/mnt/disk", "EXT4", "hdd", true, false, false, false, false, kDod, false},
      {"/home/ann/report.odt", "/", "EXT4", "nvme_ssd", false, true, true, false, false, kTrim, true},
      {"/home/ann/stick-link/f.txt", "/media/ann/STICK", "VFAT", "usb_flash", false, true, false, true, false, kTrim,
       true},
      {"/mnt/odd/x", "/mnt/odd", "XFS", "nvme_ssd", false, true, true, false, false, kTrim, true},  // unknown = SSD
      {"/mnt/disk/new/file.txt", "/mnt/disk", "EXT4", "hdd", true, false, false, false, false, kDod, false},
      {"/mnt/nas/share/doc.txt", "/mnt/nas", "NFS4", "network_share", false, true, true, false, true, kTrim, true},
      {"/mnt/disk2/x", "/", "EXT4", "nvme_ssd", false, true, true, false, false, kTrim, true},
  };
  for (const auto& c : cases) {
    const StorageProfile p = detect_storage_profile(c.path, machine());
    SCOPED_TRACE(c.path);
    EXPECT_EQ(p.mount_point, c.mount_point);
    EXPECT_EQ(p.filesystem, c.filesystem);
    EXPECT_EQ(p.storage_type, c.storage_type);
    EXPECT_EQ(p.is_rotational, c.is_rotational);
    EXPECT_EQ(p.is_ssd, c.is_ssd);
    EXPECT_EQ(p.is_nvme, c.is_nvme);
    EXPECT_EQ(p.is_removable, c.is_removable);
    EXPECT_EQ(p.is_network, c.is_network);
    EXPECT_EQ(p.total_bytes, 1000u);
    EXPECT_EQ(p.free_bytes, 400u);
    EXPECT_FALSE(p.is_cloud_synced);
    EXPECT_EQ(p.recommended_standard, c.standard);
    // The advisory starts out as the solid-state text, so the rotating disk passes only if
    // detection clears it.
    EXPECT_EQ(p.advisory_warning, c.has_ssd_advisory ? std::optional<std::string>(kSsdAdvisory) : std::nullopt);
  }
}

TEST(StorageProfile, NoMatchOrNoListKeepsTheDefaults) {
  StorageSystem system = machine();
  system.volumes->pop_back();  // no "/" entry: a relative or unlisted path matches nothing
  for (const char* path : {"relative/file.txt", "/var/x"}) {
    const StorageProfile p = detect_storage_profile(path, system);
    SCOPED_TRACE(path);
    EXPECT_EQ(p.mount_point, "/");
    EXPECT_EQ(p.filesystem, "EXT4");  // what the mount at "/" says
    EXPECT_EQ(p.total_bytes, 0u);
    EXPECT_EQ(p.free_bytes, 0u);
    EXPECT_EQ(p.storage_type, "nvme_ssd");
    EXPECT_TRUE(p.is_ssd);
    EXPECT_EQ(p.recommended_standard, kTrim);
  }
  // Without a list the volume lookup is skipped, so a path on the rotating disk now comes out as
  // solid-state.
  system.volumes.reset();
  system.filesystem_type_at = [](std::string_view) -> std::optional<std::string> { return " \t"; };  // blank
  const StorageProfile p = detect_storage_profile("/mnt/disk/a.bin", system);
  EXPECT_EQ(p.mount_point, "/");
  EXPECT_EQ(p.filesystem, "EXT4");
  EXPECT_EQ(p.total_bytes, 0u);
  EXPECT_TRUE(p.is_nvme);
  // A usable name replaces the default even with no volume known, and is upper-cased like the
  // others.
  system.filesystem_type_at = [](std::string_view) -> std::optional<std::string> { return "btrfs"; };
  EXPECT_EQ(detect_storage_profile("/x", system).filesystem, "BTRFS");
}

TEST(StorageProfile, CloudFoldersByTableOrder) {
  const struct {
    const char* path;
    const char* provider;  // nullptr: not cloud-synced
  } cases[] = {
      {"/home/x/OneDrive/report.docx", "Microsoft OneDrive"},
      {"/mnt/disk/Data/GDrive/a.txt", "Google Drive"},
      {"/home/x/Google Drive/a", "Google Drive"},
      {"/home/x/OneDrive/Dropbox/a", "Microsoft OneDrive"},  // table order, not position
      {"/home/x/Dropbox/OneDrive/a", "Microsoft OneDrive"},
      {"/home/x/DROPBOX/a", "Dropbox"},
      {"/home/x/iCloud Drive/a", "Apple iCloud"},
      {"/home/x/Nextcloud/a", "Nextcloud"},
      {"/home/x/Box Sync/a", "Box"},
      {"/home/x/Box/a.txt", nullptr},  // "box sync" needs the space
      {"/home/x/BoxSync/a.txt", nullptr},
      {"/home/x/drive/a.txt", nullptr},
  };
  for (const auto& c : cases) {
    const StorageProfile p = detect_storage_profile(c.path, machine());
    SCOPED_TRACE(c.path);
    // The null case must branch off first, since cloud_advisory() would build a std::string from
    // the null pointer.
    if (c.provider == nullptr) {
      EXPECT_FALSE(p.is_cloud_synced);
      EXPECT_FALSE(p.cloud_provider.has_value());
      EXPECT_NE(p.recommended_standard, kCloud);
    } else {
      EXPECT_TRUE(p.is_cloud_synced);
      // An empty optional compares unequal to the text, so a missing provider fails here without
      // being dereferenced.
      EXPECT_EQ(p.cloud_provider, c.provider);
      EXPECT_EQ(p.recommended_standard, kCloud);  // whatever the medium, even the rotating disk
      EXPECT_EQ(p.advisory_warning, cloud_advisory(c.provider));
    }
  }
}

}  // namespace
}  // namespace vorn
