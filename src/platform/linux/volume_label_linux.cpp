// Volume labels on Linux: blkid probing the device itself, else udev's by-label links.
// The links lag behind: a loop device used again for another image keeps the old
// image's link until udev gets to it, so the links only stand in when blkid cannot run.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/child_process.hpp"
#include "platform/path_facts.hpp"
#include "platform/volume_label.hpp"
#include "util/utf8_text.hpp"

namespace vorn::platform {
namespace {

constexpr const char* kLabelLinks = "/dev/disk/by-label";
// blkid reads the device's first blocks; a dying stick must not hold the server up.
constexpr std::chrono::milliseconds kBlkidTimeLimit{1000};

// udev writes a label's unusual bytes as \xHH in the link name.
std::string undo_udev_escapes(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const std::string hex(name.substr(i + 2, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

std::optional<std::string> label_from_links(const std::string& device) {
  std::error_code error;
  for (const auto& link : std::filesystem::directory_iterator(kLabelLinks, error)) {
    std::error_code resolve_error;
    const std::filesystem::path target = std::filesystem::canonical(link.path(), resolve_error);
    if (!resolve_error && target == device) return utf8_lossy(undo_udev_escapes(link.path().filename().string()));
  }
  return std::nullopt;
}

bool is_block_device(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

}  // namespace

std::optional<std::string> volume_label(std::string_view device_text) {
  if (!device_text.starts_with("/dev/") || device_text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string device = canonical_path_text(device_text).value_or(std::string(device_text));
  if (!is_block_device(device)) return std::nullopt;
  // -p: read the device, not blkid's cache. Exit 2: probed, nothing (or no label) found.
  Result<ChildOutcome> run = run_program("blkid", {"-p", "-o", "value", "-s", "LABEL", device}, kBlkidTimeLimit, 4096);
  if (run.is_ok() && run.value().exit_code == 2) return std::nullopt;
  if (!run.is_ok() || run.value().exit_code != 0) return label_from_links(device);
  std::string label = run.value().standard_output;
  while (!label.empty() && (label.back() == '\n' || label.back() == '\r')) label.pop_back();
  if (label.empty()) return std::nullopt;
  return utf8_lossy(label);
}

}  // namespace vorn::platform
