// The safety policy's steps, in order; the first refusal ends the check. Case
// mapping is ASCII: every name compared below is ASCII, so the verdicts are those of
// full Unicode mapping.
#include "storage/safety_policy.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/path_facts.hpp"
#include "platform/platform.hpp"
#include "platform/volumes.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr std::string_view kEmptyText = "Target path cannot be empty.";
constexpr std::string_view kRawDeviceText =
    "CRITICAL PROTECTION: Cannot shred raw volume GUID or physical drive device. Operation refused.";
constexpr std::string_view kSystemRootText =
    "CRITICAL PROTECTION: Cannot shred system root directory (/). Operation refused.";
constexpr std::string_view kNulText =
    "REFUSED: Path contains a NUL character, which no file name can hold. Operation refused.";
constexpr std::string_view kUsersRootText =
    "REFUSED: Target is Windows Users directory root. Select specific files or folders inside.";

std::string boot_drive_text(std::string_view drive) {
  return "CRITICAL PROTECTION: Cannot shred active system boot drive (" + std::string(drive) + "). Operation refused.";
}
std::string root_drive_text(std::string_view drive) {
  return "CRITICAL PROTECTION: Cannot shred root drive (" + std::string(drive) + "). Operation refused.";
}
std::string protected_folder_text(std::string_view folder) {
  return "REFUSED: Path is inside protected Windows system folder '" + std::string(folder) +
         "'. Operation refused.";
}
// The Linux rules' own texts: the Windows texts would name Windows for /etc or /home.
constexpr std::string_view kHomeRootText =
    "REFUSED: Target is the root of the users' home folders (/home). Select specific files or folders inside.";
std::string linux_protected_folder_text(std::string_view folder) {
  return "REFUSED: Path is inside protected system folder '/" + std::string(folder) + "'. Operation refused.";
}
std::string profile_root_text(std::string_view display_path) {
  return "REFUSED: Target is user profile directory root '" + std::string(display_path) +
         "'. Select specific files or folders inside.";
}

constexpr std::array<std::string_view, 9> kProtectedWindowsFolders = {
    "windows", "system32", "syswow64", "program files", "program files (x86)", "system volume information",
    "$recycle.bin", "boot", "recovery"};

// Top-level Linux folders that hold the system ("dev" is met first by the device rule).
constexpr std::array<std::string_view, 18> kProtectedLinuxFolders = {
    "bin",  "boot", "dev",  "etc",  "lib",  "lib32", "lib64", "libx32", "proc",
    "root", "run",  "sbin", "snap", "srv", "sys",   "usr",   "var",    "opt"};

constexpr std::array<std::string_view, 5> kDevicePrefixes = {"\\\\?\\", "\\\\.\\", "//?/", "//./", "\\??\\"};

std::string_view without_device_prefix(std::string_view text) {
  for (std::string_view prefix : kDevicePrefixes) {
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  }
  return text;
}

// The canonical form, else the canonical parent plus the final name, else the
// path as it is.
std::string resolve_best(const std::string& path, const SafetyEnvironment& environment) {
  if (!environment.resolve) return path;
  if (auto resolved = environment.resolve(path)) return *resolved;
  const std::filesystem::path as_path(path);
  const std::string parent = as_path.has_parent_path() ? as_path.parent_path().string() : ".";
  if (auto resolved_parent = environment.resolve(parent)) {
    return (std::filesystem::path(*resolved_parent) / as_path.filename()).string();
  }
  return path;
}

std::vector<std::string> split_components(std::string_view text) {
  const std::vector<std::string_view> pieces = split_skipping_empty(text, '/');
  return {pieces.begin(), pieces.end()};
}

// "/a//b/./c/../" → "/a/b"; lexical only, for paths that could not be resolved.
std::string normal_posix_path(std::string_view path) {
  std::vector<std::string> kept;
  for (std::string& piece : split_components(path)) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(piece));
  }
  std::string out;
  for (const std::string& piece : kept) out += "/" + piece;
  return out.empty() ? "/" : out;
}

template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

SafetyVerdict refuse(std::string text) { return SafetyVerdict{false, std::move(text)}; }

// The Linux rules, on the display path when it is an absolute POSIX path.
std::optional<std::string> linux_refusal(const std::string& display_path, const SafetyEnvironment& environment) {
  if (display_path.empty() || display_path.front() != '/') return std::nullopt;
  const std::string path = normal_posix_path(display_path);
  for (const std::string& mount_point : environment.mount_points) {
    if (normal_posix_path(mount_point) != path) continue;
    return path == "/" ? boot_drive_text("/") : root_drive_text(mount_point);
  }
  std::vector<std::string> pieces = split_components(path);
  for (std::string& piece : pieces) piece = ascii_lower(piece);
  if ((!pieces.empty() && pieces[0] == "dev") || (environment.is_device && environment.is_device(display_path))) {
    return std::string(kRawDeviceText);
  }
  if (!pieces.empty() && is_listed(kProtectedLinuxFolders, pieces[0])) return linux_protected_folder_text(pieces[0]);
  if (pieces.size() == 1 && pieces[0] == "home") return std::string(kHomeRootText);
  const bool is_user_folder =
      (pieces.size() == 2 && pieces[0] == "home") ||
      (environment.home_folder && normal_posix_path(*environment.home_folder) == path) ||
      std::any_of(environment.user_folders.begin(), environment.user_folders.end(),
                  [&](const std::string& folder) { return normal_posix_path(folder) == path; });
  if (is_user_folder) return profile_root_text(display_path);
  return std::nullopt;
}

}  // namespace

SafetyVerdict check_target(std::string_view path_text, const SafetyEnvironment& environment) {
  // 1. Nothing but white space.
  const std::string trimmed = trim_unicode_white_space(path_text);
  std::string_view text = trimmed;
  if (text.empty()) return refuse(std::string(kEmptyText));
  // The system would read such a text only up to the NUL: another file than the one named.
  if (text.find('\0') != std::string_view::npos) return refuse(std::string(kNulText));

  // On this system "//./etc" is not a device path but /etc itself: judge such a text
  // as the system reads it as well, before the Windows forms strip its prefix.
  if (text.starts_with('/') && without_device_prefix(text) != text) {
    const std::string as_read = resolve_best(std::string(text), environment);
    const std::string normal = normal_posix_path(as_read);
    if (auto refusal = linux_refusal(normal, environment)) return refuse(std::move(*refusal));
    if (normal == "/") return refuse(std::string(kSystemRootText));
  }

  // 2, 3. Device and namespace prefixes; "UNC\server\share" becomes "\\server\share".
  if (text.size() >= 4) text = without_device_prefix(text);
  std::string path(text);
  const std::string head = ascii_upper(path.substr(0, 4));
  if (head == "UNC\\" || head == "UNC/") path = "\\\\" + path.substr(4);

  // 4. Raw volumes and physical drives.
  const std::string lower = ascii_lower(path);
  if (lower.starts_with("volume{") || lower.starts_with("physicaldrive")) return refuse(std::string(kRawDeviceText));

  // 5, 6. The resolved form; without its prefix it is the display path.
  const std::string display_path(without_device_prefix(resolve_best(path, environment)));

  // 7. The system root.
  std::string slashed = display_path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed.empty() || slashed == "/") return refuse(std::string(kSystemRootText));

  // 8, 9. Components and the system drive.
  std::vector<std::string> components = split_components(slashed);
  for (std::string& component : components) component = ascii_lower(component);
  const std::string system_drive = ascii_upper(environment.system_drive.value_or("C:"));

  // Linux: mount points, devices, system folders, /home and the user folders.
  if (auto refusal = linux_refusal(display_path, environment)) return refuse(std::move(*refusal));

  // 10, 11. Nothing at all, or a drive root.
  if (components.empty()) return SafetyVerdict{};
  if (components.size() == 1) {
    if (!components[0].ends_with(':')) return SafetyVerdict{};
    const std::string drive = ascii_upper(components[0]);
    return refuse(drive == system_drive ? boot_drive_text(drive) : root_drive_text(drive));
  }

  // 12, 13. The folder directly below the drive or share.
  const std::string& second = components[1];
  if (is_listed(kProtectedWindowsFolders, second)) return refuse(protected_folder_text(second));
  if (second == "users") {
    if (components.size() == 2) return refuse(std::string(kUsersRootText));
    if (components.size() == 3) return refuse(profile_root_text(display_path));
  }
  return SafetyVerdict{};
}

SafetyVerdict check_target(std::string_view path_text) {
  return check_target(path_text, system_safety_environment());
}

SafetyEnvironment system_safety_environment() {
  SafetyEnvironment environment;
  environment.resolve = platform::canonical_path_text;
  environment.is_device = platform::is_device_node;
  environment.system_drive = platform::system_drive();
  if (auto mount_points = platform::list_volume_mount_points(); mount_points.is_ok()) {
    environment.mount_points = std::move(mount_points).value();
  }
  const auto canonical_or_as_is = [](const std::string& folder) {
    return platform::canonical_path_text(folder).value_or(folder);
  };
  if (auto home = platform::environment_text("HOME"); home && home->starts_with('/')) {
    environment.home_folder = canonical_or_as_is(*home);
  }
  for (const std::string& folder : platform::subfolder_paths("/home")) {
    environment.user_folders.push_back(canonical_or_as_is(folder));
  }
  return environment;
}

}  // namespace vorn
