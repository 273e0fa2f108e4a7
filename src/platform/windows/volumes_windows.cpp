// The volumes of a Windows machine: its drive letters (fixed and removable drives,
// network drives flagged), sizes from GetDiskFreeSpaceExW, the file system's name from
// GetVolumeInformationW, the media kind (seek penalty) and the disk's make, model and
// serial from the storage device's property queries. Not built yet: folders mounted
// inside a volume. Under Wine every drive is a folder of the Linux host.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "platform/volumes.hpp"
#include "platform/windows/windows_support.hpp"
#include "util/utf8_text.hpp"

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

// "\\.\C:" for "C:\": the volume's device, opened with no access right, which the
// storage property queries need and which takes no administrator.
UniqueHandle open_volume_device(const std::wstring& root) {
  if (root.size() < 2 || root[1] != L':') return {};
  const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
  return UniqueHandle(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

bool query_property(HANDLE device, STORAGE_PROPERTY_ID property, void* out, DWORD size) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = property;
  query.QueryType = PropertyStandardQuery;
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out, size, &returned,
                         nullptr) != 0 &&
         returned >= sizeof(DWORD) * 2;
}

// A disk that pays to seek turns; one that does not is solid state. A device that
// does not answer (a network drive, some virtual disks) stays unknown.
MediaKind media_of(const std::wstring& root) {
  const UniqueHandle device = open_volume_device(root);
  if (!device.valid()) return MediaKind::kUnknown;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  if (!query_property(device.get(), StorageDeviceSeekPenaltyProperty, &penalty, sizeof penalty)) {
    return MediaKind::kUnknown;
  }
  return penalty.IncursSeekPenalty ? MediaKind::kRotating : MediaKind::kSolidState;
}

// A string the device descriptor holds at `offset` (0: none), without the padding
// spaces devices put around it.
std::string descriptor_text(const std::vector<char>& buffer, DWORD offset) {
  if (offset == 0 || offset >= buffer.size()) return {};
  const char* begin = buffer.data() + offset;
  std::string text = trim_unicode_white_space(std::string_view(begin, strnlen(begin, buffer.size() - offset)));
  // Only printable ASCII reaches a record: a device's bytes are not ours to trust.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  }
  return text;
}

}  // namespace

Result<std::vector<VolumeEntry>> list_volumes() {
  std::vector<VolumeEntry> volumes;
  const bool host_folders = runs_under_wine();
  for (const std::wstring& root : drive_roots()) {
    VolumeEntry entry;
    entry.mount_point = utf8_text(root);
    entry.device = entry.mount_point;
    const UINT type = GetDriveTypeW(root.c_str());
    entry.is_removable = type == DRIVE_REMOVABLE;
    entry.is_network = type == DRIVE_REMOTE;
    entry.is_host_folder = host_folders;  // filesystem_root stays "/": a drive letter is its whole file system
    if (!entry.is_network) {
      DWORD serial = 0;
      entry.filesystem = filesystem_of(root, &serial, &entry.is_read_only);
      entry.filesystem_id = serial;
      entry.media = media_of(root);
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

DiskIdentity disk_identity_at(std::string_view path) {
  const std::optional<std::wstring> root = volume_root_of(path);
  if (!root) return {};
  const UniqueHandle device = open_volume_device(*root);
  if (!device.valid()) return {};
  std::vector<char> buffer(4096);
  if (!query_property(device.get(), StorageDeviceProperty, buffer.data(), static_cast<DWORD>(buffer.size()))) return {};
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
  return DiskIdentity{descriptor_text(buffer, descriptor->VendorIdOffset),
                      descriptor_text(buffer, descriptor->ProductIdOffset),
                      descriptor_text(buffer, descriptor->SerialNumberOffset)};
}

std::optional<std::string> loop_backing_file(std::string_view /*device*/) { return std::nullopt; }

}  // namespace vorn::platform
