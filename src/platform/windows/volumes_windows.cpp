// The volumes of a Windows machine: its drive letters (fixed and removable drives,
// network drives flagged), sizes from GetDiskFreeSpaceExW, the file system's name from
// GetVolumeInformationW. Not built yet: folders mounted inside a volume, the media
// kind (seek penalty) and the disk's make, model and serial.
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/volumes.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {

std::vector<std::wstring> drive_roots() {
  std::vector<std::wstring> roots;
  wchar_t buffer[512];
  const DWORD size = GetLogicalDriveStringsW(512, buffer);
  if (size == 0 || size > 512) return roots;
  for (const wchar_t* root = buffer; *root != L'\0'; root += wcslen(root) + 1) {
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_REMOTE) roots.emplace_back(root);
  }
  return roots;
}

std::string filesystem_of(const std::wstring& root, DWORD* serial = nullptr, bool* read_only = nullptr) {
  wchar_t name[MAX_PATH + 1] = {};
  DWORD flags = 0;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, serial, nullptr, &flags, name, MAX_PATH + 1)) return {};
  if (read_only != nullptr) *read_only = (flags & FILE_READ_ONLY_VOLUME) != 0;
  std::string text = utf8_text(name);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "C:\" for a path on C:, the share's root for a UNC path; nothing when none.
std::optional<std::wstring> volume_root_of(std::string_view path) {
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(wide_text(path).c_str(), root, MAX_PATH + 1)) return std::nullopt;
  return std::wstring(root);
}

}  // namespace

Result<std::vector<VolumeEntry>> list_volumes() {
  std::vector<VolumeEntry> volumes;
  for (const std::wstring& root : drive_roots()) {
    VolumeEntry entry;
    entry.mount_point = utf8_text(root);
    entry.device = entry.mount_point;
    const UINT type = GetDriveTypeW(root.c_str());
    entry.is_removable = type == DRIVE_REMOVABLE;
    entry.is_network = type == DRIVE_REMOTE;
    entry.filesystem_root = "\\";
    if (!entry.is_network) {
      DWORD serial = 0;
      entry.filesystem = filesystem_of(root, &serial, &entry.is_read_only);
      entry.filesystem_id = serial;
      ULARGE_INTEGER free_bytes{};
      ULARGE_INTEGER total_bytes{};
      if (GetDiskFreeSpaceExW(root.c_str(), nullptr, &total_bytes, &free_bytes)) {
        entry.total_bytes = total_bytes.QuadPart;
        entry.free_bytes = free_bytes.QuadPart;
      }
    }
    volumes.push_back(std::move(entry));
  }
  return volumes;
}

Result<std::vector<std::string>> list_volume_mount_points() {
  std::vector<std::string> points;
  for (const std::wstring& root : drive_roots()) points.push_back(utf8_text(root));
  return points;
}

std::vector<MountPoint> mount_points_below(std::string_view /*folder*/) { return {}; }

std::optional<std::string> filesystem_type_at(std::string_view path) {
  const std::optional<std::wstring> root = volume_root_of(path);
  if (!root) return std::nullopt;
  std::string type = filesystem_of(*root);
  if (type.empty()) return std::nullopt;
  return type;
}

std::optional<MountFacts> mount_facts_at(std::string_view path) {
  const std::optional<std::wstring> root = volume_root_of(path);
  if (!root) return std::nullopt;
  return MountFacts{utf8_text(*root), filesystem_of(*root), ""};
}

DiskIdentity disk_identity_at(std::string_view /*path*/) { return {}; }

std::optional<std::string> loop_backing_file(std::string_view /*device*/) { return std::nullopt; }

}  // namespace vorn::platform
