// The whole-volume wipe's refusals, in the order an operator would look for them.
#include "storage/volume_selection.hpp"

#include <algorithm>

#include "platform/path_facts.hpp"
#include "platform/path_text.hpp"
#include "platform/platform.hpp"
#include "platform/user_account.hpp"
#include "platform/volume_label.hpp"
#include "platform/volumes.hpp"
#include "storage/storage_profile.hpp"

namespace vorn {
namespace {

constexpr const char* kNetworkReason = "Network share: only drives attached to this computer can be wiped here.";
constexpr const char* kReadOnlyReason = "Mounted read-only: nothing on it can be overwritten.";
constexpr const char* kDataFolderReason =
    "Holds this program's data folder (its certificates and settings); it cannot wipe itself.";
constexpr const char* kOtherMountText =
    "Not on the volume being wiped: another file system is mounted here and is left untouched.";
constexpr const char* kMountPointText = "The volume's mount point stays: the volume keeps its file system.";
constexpr const char* kDeviceText = "A device node: the volume wipe never writes to a device.";
constexpr const char* kHostFolderReason =
    "A folder of the Linux system Wine runs on, not a volume of its own: wipe volumes with the Linux build.";
constexpr std::string_view kRemovableMediaRoot = "/run/media/";

std::string part_mounted_reason(const std::string& root) {
  return "Only the folder " + root + " of this file system is mounted here; wiping it would not clear the volume.";
}

bool has_device_number(const std::string& number) { return !number.empty() && !number.starts_with("0:"); }

// The operator's home: $HOME as a Linux session names it, %USERPROFILE% on Windows,
// else the account's own entry.
std::optional<std::string> home_folder_text() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (auto home = platform::environment_text(name); home && platform::is_absolute_path_text(*home)) return home;
  }
  return platform::account_home_folder();
}

std::optional<std::string> refusal_of(const VolumeEntry& volume, const std::vector<VolumeEntry>& volumes,
                                      const VolumeGuards& guards) {
  if (volume.is_network) return kNetworkReason;
  if (volume.is_read_only) return kReadOnlyReason;
  for (const auto& [folder, reason] : guards.protected_folders) {
    // Held by this mount, or by another mount of the same file system.
    if (mount_point_holds(volume.mount_point, folder)) return reason;
    const std::optional<VolumeEntry> holder = find_volume(volumes, folder);
    if (holder && is_same_filesystem(*holder, volume)) return reason;
  }
  if (volume.is_host_folder) return kHostFolderReason;
  if (volume.filesystem_root != "/") return part_mounted_reason(volume.filesystem_root);
  if (guards.check_mount_point) {
    const SafetyVerdict verdict = guards.check_mount_point(volume.mount_point);
    if (!verdict.allowed) return verdict.refusal;
  }
  return std::nullopt;
}

// A guarded folder on a loop-mounted image: the volume holding the image file holds
// the folder too, so it is refused as well (an image in an image, a few levels deep).
void add_image_files(VolumeGuards& guards, const std::vector<VolumeEntry>& volumes) {
  constexpr int kMaxDepth = 8;
  const std::size_t guarded = guards.protected_folders.size();
  for (std::size_t i = 0; i < guarded; ++i) {
    std::string folder = guards.protected_folders[i].first;
    const std::string reason = guards.protected_folders[i].second;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      const std::optional<VolumeEntry> holder = find_volume(volumes, folder);
      const std::optional<std::string> image = holder ? platform::loop_backing_file(holder->device) : std::nullopt;
      if (!image) break;
      guards.protected_folders.emplace_back(*image, "Holds the image file " + *image + ", a volume inside it: " + reason);
      folder = *image;
    }
  }
}

}  // namespace

bool is_same_filesystem(const VolumeEntry& a, const VolumeEntry& b) {
  if (has_device_number(a.device_number) && a.device_number == b.device_number) return true;
  // btrfs and other anonymous devices: the source device node tells.
  return a.device.starts_with("/dev/") && a.device == b.device;
}

std::vector<VolumeChoice> judge_volumes(const std::vector<VolumeEntry>& volumes, const VolumeGuards& guards) {
  std::vector<VolumeChoice> choices;
  choices.reserve(volumes.size());
  for (const VolumeEntry& volume : volumes) {
    VolumeChoice choice;
    choice.volume = volume;
    choice.is_selectable = true;
    if (std::optional<std::string> reason = refusal_of(volume, volumes, guards)) {
      choice.is_selectable = false;
      choice.reason = std::move(*reason);
    }
    choices.push_back(std::move(choice));
  }
  std::stable_partition(choices.begin(), choices.end(),
                        [](const VolumeChoice& choice) { return choice.volume.is_removable; });
  return choices;
}

std::optional<VolumeChoice> find_choice(const std::vector<VolumeChoice>& choices, std::string_view mount_point) {
  for (const VolumeChoice& choice : choices) {
    if (is_same_mount_point(choice.volume.mount_point, mount_point)) return choice;
  }
  return std::nullopt;
}

VolumeGuards system_volume_guards(const std::filesystem::path& data_folder, const std::vector<VolumeEntry>& volumes) {
  // A home folder on a share is taken as written: resolving it would ask the server.
  const auto canonical_or_as_is = [&volumes](const std::string& path) {
    const std::optional<VolumeEntry> holder = find_volume(volumes, path);
    if (holder && holder->is_network) return path;
    return platform::canonical_path_text(path).value_or(path);
  };
  VolumeGuards guards;
  const std::string system_root = platform::system_root();
  guards.protected_folders.emplace_back(system_root, "Holds the operating system (" + system_root + ").");
  // Windows may live on another drive than the one it started from.
  if (auto windows = platform::environment_text("SystemRoot"); windows && platform::is_absolute_path_text(*windows)) {
    guards.protected_folders.emplace_back(*windows, "Holds the operating system (" + *windows + ").");
  }
  if (std::optional<std::string> home = home_folder_text()) {
    const std::string folder = canonical_or_as_is(*home);
    guards.protected_folders.emplace_back(folder, "Holds your home folder (" + folder + ").");
  }
  guards.protected_folders.emplace_back(canonical_or_as_is(platform::path_text(data_folder)), kDataFolderReason);
  add_image_files(guards, volumes);
  guards.check_mount_point = [environment = system_safety_environment()](std::string_view mount_point) {
    // A drive root is the volume itself, which the ordinary policy always refuses;
    // the guards above are what keep a drive.
    if (is_drive_root(mount_point)) return SafetyVerdict{};
    SafetyEnvironment others = environment;
    std::erase(others.mount_points, std::string(mount_point));
    std::string judged(mount_point);
    if (judged.starts_with(kRemovableMediaRoot) && judged.size() > kRemovableMediaRoot.size()) {
      judged.erase(0, std::string_view("/run").size());
      others.resolve = nullptr;  // the path as it would be, not where it is
    }
    return check_target(judged, others);
  };
  return guards;
}

std::string volume_media(const VolumeEntry& volume, const std::vector<VolumeEntry>& volumes) {
  StorageSystem system;
  system.volumes = volumes;
  const StorageProfile profile = detect_storage_profile(volume.mount_point, system);
  if (profile.storage_type == "usb_flash") return "usb";
  if (profile.storage_type == "hdd") return "hdd";
  if (profile.storage_type == "nvme_ssd" && volume.media == MediaKind::kSolidState) return "ssd";
  return "unknown";
}

Result<std::vector<VolumeChoice>> list_volume_choices(const std::filesystem::path& data_folder) {
  Result<std::vector<VolumeEntry>> volumes = platform::list_volumes();
  if (!volumes.is_ok()) return volumes.status();
  std::vector<VolumeChoice> choices = judge_volumes(volumes.value(), system_volume_guards(data_folder, volumes.value()));
  for (VolumeChoice& choice : choices) {
    choice.media = volume_media(choice.volume, volumes.value());
    if (!choice.volume.is_network) choice.label = platform::volume_label(choice.volume.device).value_or("");
  }
  return choices;
}

SafetyVerdict check_volume_item(std::string_view path, std::string_view mount_point, const VolumeItemFacts& facts) {
  if (!facts.holding_mount || !is_same_mount_point(*facts.holding_mount, mount_point)) {
    return SafetyVerdict{false, kOtherMountText};
  }
  if (is_same_mount_point(path, mount_point)) return SafetyVerdict{false, kMountPointText};
  if (facts.is_device && !facts.is_link) return SafetyVerdict{false, kDeviceText};
  return SafetyVerdict{};
}

}  // namespace vorn
