// Matching a path to the volume that holds it.
#include "platform/volume_entry.hpp"

#include <algorithm>

namespace vorn {

std::string volume_identity(const VolumeEntry& volume) {
  return volume.device_number + "#" + std::to_string(volume.filesystem_id) + "#" + std::to_string(volume.mount_id);
}

namespace {

bool is_drive_path(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool is_windows_separator(char c) { return c == '/' || c == '\\'; }

// One character as a drive's file system compares it: ASCII case folded, `\` as `/`.
char drive_folded(char c) {
  if (c == '\\') return '/';
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A drive path without its trailing separators, "D:" kept whole.
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 2 && is_windows_separator(path.back())) path.remove_suffix(1);
  return path;
}

bool is_same_drive_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return drive_folded(x) == drive_folded(y); });
}

}  // namespace

bool is_drive_root(std::string_view path) {
  return is_drive_path(path) && (path.size() == 2 || (path.size() == 3 && is_windows_separator(path[2])));
}

bool mount_point_holds(std::string_view mount_point, std::string_view path) {
  if (is_drive_path(mount_point)) {
    // Linux paths begin with '/', so this never judges one of them.
    const std::string_view folder = without_trailing_separators(mount_point);
    if (path.size() < folder.size() || !is_same_drive_text(folder, path.substr(0, folder.size()))) return false;
    return path.size() == folder.size() || is_windows_separator(path[folder.size()]);
  }
  if (mount_point.empty() || path.substr(0, mount_point.size()) != mount_point) return false;
  if (path.size() == mount_point.size() || mount_point.back() == '/') return true;
  return path[mount_point.size()] == '/';
}

bool is_same_mount_point(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!is_drive_path(a) || !is_drive_path(b)) return false;
  return is_same_drive_text(without_trailing_separators(a), without_trailing_separators(b));
}

std::optional<VolumeEntry> find_volume(const std::vector<VolumeEntry>& volumes, std::string_view absolute_path) {
  for (const VolumeEntry& volume : volumes) {
    if (mount_point_holds(volume.mount_point, absolute_path)) return volume;
  }
  return std::nullopt;
}

}  // namespace vorn
