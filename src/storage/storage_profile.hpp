// Storage profile: what kind of storage holds a path (volume, file system, medium,
// cloud folder) and the sanitization advice that follows from it. Detection never
// fails; steps that cannot be completed leave their defaults. Stateless; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/volume_entry.hpp"

namespace vorn {

inline constexpr std::string_view kSolidStateStandard = "NIST SP 800-88 Rev. 2 (Clear) + Hardware TRIM";
inline constexpr std::string_view kSolidStateAdvisory =
    "Storage media is Solid State (SSD/NVMe). A single-pass overwrite with cluster slack zeroing and OS TRIM "
    "deallocate is optimal to prevent premature NAND wear.";

// The defaults are the profile of a path when nothing is known: the system root "/"
// on an unqueried medium, which counts as solid-state. "EXT4" stands for the file
// system only when even the mount table cannot be read.
struct StorageProfile {
  std::string mount_point = "/";
  std::string filesystem = "EXT4";
  std::string storage_type = "nvme_ssd";  // "network_share", "usb_flash", "nvme_ssd" or "hdd"
  bool is_rotational = false;
  bool is_ssd = true;
  bool is_nvme = true;
  bool is_removable = false;
  bool is_network = false;
  bool is_cloud_synced = false;
  std::optional<std::string> cloud_provider;
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
  std::uint64_t writable_bytes = 0;  // of the free bytes, what a write by this process can take
  std::string recommended_standard = std::string(kSolidStateStandard);
  std::optional<std::string> advisory_warning = std::string(kSolidStateAdvisory);
  // Whether an overwrite reaches the blocks in place (overwrite_reach.hpp), and what
  // the operator should know when it does not.
  std::string overwrite_reach = "in_place";
  std::optional<std::string> reach_advisory;
};

// What detection asks of the system; tests hand in their own.
struct StorageSystem {
  // Canonical absolute form of a path with links followed; nothing when it fails.
  std::function<std::optional<std::string>(std::string_view)> canonical_path;
  // The volume list, deepest mount first; nothing when it could not be read.
  std::optional<std::vector<VolumeEntry>> volumes;
  // The file-system type of the mount holding a volume root; nothing when unknown.
  std::function<std::optional<std::string>(std::string_view)> filesystem_type_at;
  // The type and file-system options of whatever mount holds a path (volumes or not:
  // an overlay is no volume); nothing when unknown.
  std::function<std::optional<std::pair<std::string, std::string>>(std::string_view)> mount_type_and_options_at;
};

// This machine's answer for StorageSystem::mount_type_and_options_at.
std::optional<std::pair<std::string, std::string>> mount_type_and_options(std::string_view path);

// The profile of the storage under `path_text` on this machine.
StorageProfile detect_storage_profile(std::string_view path_text);

// The same against the given system.
StorageProfile detect_storage_profile(std::string_view path_text, const StorageSystem& system);

}  // namespace vorn
