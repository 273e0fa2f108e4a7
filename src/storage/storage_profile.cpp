// Storage profile detection: match the path to its volume, classify the medium,
// look for a cloud-synchronized folder and pick the advice.
#include "storage/storage_profile.hpp"

#include "storage/overwrite_reach.hpp"

#include <algorithm>
#include <array>

#include "platform/path_facts.hpp"
#include "platform/volumes.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

struct CloudProvider {
  std::string_view key;  // a substring of the lower-case path
  std::string_view name;
};

// Searched in this order: a Dropbox folder inside OneDrive counts as OneDrive.
constexpr std::array<CloudProvider, 7> kCloudProviders = {{
    {"onedrive", "Microsoft OneDrive"},
    {"dropbox", "Dropbox"},
    {"google drive", "Google Drive"},
    {"gdrive", "Google Drive"},
    {"icloud", "Apple iCloud"},
    {"nextcloud", "Nextcloud"},
    {"box sync", "Box"},
}};

constexpr std::string_view kCloudStandard = "NIST SP 800-88 Rev. 2 (Clear) + Cloud Deletion";
// One overwrite is Clear for a hard disk as much as for flash (NIST SP 800-88 Rev. 1 and 2):
// the preset the console marks recommended, so the two never name different methods.
constexpr std::string_view kRotatingStandard = "NIST SP 800-88 Rev. 2 (Clear)";

std::string cloud_advisory(std::string_view provider) {
  return "Notice: Target path is inside a cloud-synchronized folder (" + std::string(provider) +
         "). Local overwrites will delete local sectors, but remote snapshots may persist until cleared in your "
         "cloud web console.";
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

std::optional<std::pair<std::string, std::string>> mount_type_and_options(std::string_view path) {
  std::optional<platform::MountFacts> facts = platform::mount_facts_at(path);
  if (!facts) return std::nullopt;
  return std::make_pair(facts->fs_type, facts->super_options);
}

StorageProfile detect_storage_profile(std::string_view path_text, const StorageSystem& system) {
  // 1. The canonical path, or the path as given when it cannot be resolved.
  std::optional<std::string> canonical;
  if (system.canonical_path) canonical = system.canonical_path(path_text);
  const std::string path = canonical ? *canonical : utf8_lossy(path_text);

  // 2-4. Defaults, then the volume that holds the path.
  StorageProfile profile;
  bool is_ssd = true;
  if (system.volumes) {
    if (std::optional<VolumeEntry> volume = find_volume(*system.volumes, path)) {
      profile.mount_point = volume->mount_point;
      profile.filesystem = ascii_upper(volume->filesystem);
      profile.total_bytes = volume->total_bytes;
      profile.free_bytes = volume->free_bytes;
      profile.writable_bytes = volume->writable_bytes;
      profile.is_removable = volume->is_removable;
      profile.is_network = volume->is_network;  // the remote-drive answer of the volume root
      is_ssd = volume->media != MediaKind::kRotating;
    }
  }
  profile.is_ssd = is_ssd;
  profile.is_rotational = !is_ssd;

  // 5-7. The file system as the mount at the volume root names it, when it names one.
  if (system.filesystem_type_at) {
    std::optional<std::string> name = system.filesystem_type_at(profile.mount_point);
    if (name && is_valid_utf8(*name) && !is_blank(*name)) profile.filesystem = ascii_upper(*name);
  }

  // 8. Cloud-synchronized folders, by table order.
  const std::string lower_path = ascii_lower(path);
  profile.is_cloud_synced = false;
  profile.cloud_provider.reset();
  for (const CloudProvider& provider : kCloudProviders) {
    if (lower_path.find(provider.key) != std::string::npos) {
      profile.is_cloud_synced = true;
      profile.cloud_provider = std::string(provider.name);
      break;
    }
  }

  // 9-11. Classification and advice; the advice looks at the cloud and the medium only.
  profile.storage_type = profile.is_network     ? "network_share"
                         : profile.is_removable ? "usb_flash"
                         : profile.is_ssd       ? "nvme_ssd"
                                                : "hdd";
  if (profile.is_cloud_synced) {
    profile.recommended_standard = std::string(kCloudStandard);
    profile.advisory_warning = cloud_advisory(*profile.cloud_provider);
  } else if (profile.is_ssd) {
    profile.recommended_standard = std::string(kSolidStateStandard);
    profile.advisory_warning = std::string(kSolidStateAdvisory);
  } else {
    profile.recommended_standard = std::string(kRotatingStandard);
    profile.advisory_warning.reset();
  }
  profile.is_nvme = profile.is_ssd && !profile.is_removable;

  // 12. What an overwrite reaches on the mount that really holds the path.
  if (system.mount_type_and_options_at) {
    if (auto mount = system.mount_type_and_options_at(path)) {
      const OverwriteReach reach = mount_reach(mount->first, mount->second);
      profile.overwrite_reach = std::string(reach_name(reach));
      profile.reach_advisory = reach_advisory(reach);
    }
  }
  return profile;
}

StorageProfile detect_storage_profile(std::string_view path_text) {
  StorageSystem system;
  system.canonical_path = platform::canonical_path_text;
  if (auto volumes = platform::list_volumes(); volumes.is_ok()) system.volumes = std::move(volumes).value();
  system.filesystem_type_at = platform::filesystem_type_at;
  system.mount_type_and_options_at = mount_type_and_options;
  return detect_storage_profile(path_text, system);
}

}  // namespace vorn
