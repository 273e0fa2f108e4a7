// Matching a path to the volume that holds it.
#include "platform/volume_entry.hpp"

namespace vorn {

std::string volume_identity(const VolumeEntry& volume) {
  return volume.device_number + "#" + std::to_string(volume.filesystem_id) + "#" + std::to_string(volume.mount_id);
}

bool mount_point_holds(std::string_view mount_point, std::string_view path) {
  if (mount_point.empty() || path.substr(0, mount_point.size()) != mount_point) return false;
  if (path.size() == mount_point.size() || mount_point.back() == '/') return true;
  return path[mount_point.size()] == '/';
}

std::optional<VolumeEntry> find_volume(const std::vector<VolumeEntry>& volumes, std::string_view absolute_path) {
  for (const VolumeEntry& volume : volumes) {
    if (mount_point_holds(volume.mount_point, absolute_path)) return volume;
  }
  return std::nullopt;
}

}  // namespace vorn
