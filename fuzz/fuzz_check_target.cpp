// The safety policy on arbitrary text against a fixed environment: never throws, a
// refusal always carries its text, and a POSIX path that names the root, a mount
// point, a device, a system folder or a user folder (after resolving) is never allowed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/safety_policy.hpp"
#include "fuzz_support.hpp"

namespace {

// Links are "resolved" lexically: /data/link points at /home/ann.
std::optional<std::string> fake_resolve(std::string_view text) {
  std::filesystem::path path{std::string(text)};
  if (!path.is_absolute()) return std::nullopt;
  std::string normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  if (normal == "/data/link" || normal.starts_with("/data/link/")) normal = "/home/ann" + normal.substr(10);
  return normal;
}

const vorn::SafetyEnvironment& environment() {
  static const vorn::SafetyEnvironment value = [] {
    vorn::SafetyEnvironment e;
    e.resolve = fake_resolve;
    e.is_device = [](std::string_view path) { return path.starts_with("/media/disk0"); };
    e.system_drive = "/";
    e.mount_points = {"/", "/boot/efi", "/mnt/usb", "/data"};
    e.home_folder = "/home/ann";
    e.user_folders = {"/home/ann", "/home/bob"};
    return e;
  }();
  return value;
}

bool is_protected(const std::string& resolved) {
  static constexpr std::array<std::string_view, 13> kExact = {
      "/", "/boot/efi", "/mnt/usb", "/data", "/home", "/home/ann", "/home/bob", "/usr", "/etc", "/var",
      "/dev", "/media/disk0", "/proc"};
  for (std::string_view exact : kExact) {
    if (resolved == exact) return true;
  }
  return resolved.starts_with("/dev/") || resolved.starts_with("/usr/") || resolved.starts_with("/etc/");
}

bool is_plain(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || c == '\\') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vorn::SafetyVerdict verdict = vorn::check_target(text, environment());
  FUZZ_REQUIRE(verdict.allowed == verdict.refusal.empty());
  // Plain ASCII POSIX text: no trimming or Windows forms, so the resolved form is clear.
  if (verdict.allowed && is_plain(text)) {
    if (const std::optional<std::string> resolved = fake_resolve(text)) FUZZ_REQUIRE(!is_protected(*resolved));
  }
  return 0;
}
