// Storage profile: what kind of storage holds a path (volume, file system, medium,
// cloud folder) and the sanitization advice that follows from it. Detection never
// fails; steps that cannot be completed leave their defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct StorageProfile {
  std::string mount_point = "/";
  std::string filesystem;
  std::string storage_type;  // "network_share", "usb_flash", "nvme_ssd" or "hdd"
  bool is_rotational = false;
  bool is_ssd = true;
  bool is_nvme = false;
  bool is_removable = false;
  bool is_network = false;
  bool is_cloud_synced = false;
  std::optional<std::string> cloud_provider;
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
  std::string recommended_standard;
  std::optional<std::string> advisory_warning;
};

// The profile of the storage under `path_text` on this machine.
StorageProfile detect_storage_profile(std::string_view path_text);

}  // namespace vorn
