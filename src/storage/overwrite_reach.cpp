// Reach of a mount by type and options; see overwrite_reach.hpp.
#include "storage/overwrite_reach.hpp"

#include <array>

namespace vorn {
namespace {

// Compared with the mount's type name as a whole and with regard to case.
constexpr std::array<std::string_view, 3> kCopyOnWrite = {"btrfs", "bcachefs", "zfs"};
constexpr std::array<std::string_view, 2> kLogStructured = {"f2fs", "nilfs2"};

// Options split at commas; an overlay's lowerdir list uses ':' inside one option, and
// a comma inside a path is escaped by the kernel as "\,".
std::vector<std::string> split_options(std::string_view options) {
  // Starts with one empty part so that back() is valid from the first character. Empty input
  // therefore yields one empty option, which matches nothing the callers look for.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The backslash is dropped and the next character taken as it is, so
    // "lowerdir=/x\,y,upperdir=/u" gives "lowerdir=/x,y" and "upperdir=/u". A backslash at the
    // very end has nothing to escape and is kept.
    if (options[i] == '\\' && i + 1 < options.size()) {
      parts.back() += options[++i];
    } else if (options[i] == ',') {
      parts.emplace_back();
    } else {
      parts.back() += options[i];
    }
  }
  return parts;
}

// The length is a template parameter so that lists of different sizes can share this search.
template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

}  // namespace

// The switch has no default, which lets a compiler warn when a new reach is added without a name.
std::string_view reach_name(OverwriteReach reach) {
  switch (reach) {
    case OverwriteReach::kCopyOnWrite: return "copy_on_write";
    case OverwriteReach::kDataJournal: return "data_journal";
    case OverwriteReach::kOverlay: return "overlay";
    case OverwriteReach::kLogStructured: return "log_structured";
    case OverwriteReach::kInPlace: break;
  }
  return "in_place";
}

// No value means there is nothing to tell the operator. The texts promise what the job does, a
// free-space wipe in three cases and a report for overlays, so they must change together with the
// job.
std::optional<std::string> reach_advisory(OverwriteReach reach) {
  switch (reach) {
    case OverwriteReach::kCopyOnWrite:
      return "Copy-on-write file system: overwrites are written to new blocks and the original blocks are only "
             "freed. The job follows the items with a free-space wipe of this volume; content that a snapshot or a "
             "reflinked copy still holds cannot be reached and is reported as such.";
    case OverwriteReach::kDataJournal:
      return "Data-journalled file system: the journal keeps copies of written data. The job follows the items "
             "with a free-space wipe of this volume, which also cycles the journal.";
    case OverwriteReach::kOverlay:
      return "Overlay mount: a file from a read-only lower layer is copied up when written, and its original stays "
             "in the lower layer. Such files are reported as not sanitized; shred them in the layer that holds them.";
    case OverwriteReach::kLogStructured:
      return "Log-structured file system: every write is appended elsewhere and the old data stays until the file "
             "system reclaims it. The job follows the items with a free-space wipe of this volume.";
    case OverwriteReach::kInPlace: break;
  }
  return std::nullopt;
}

// The type decides first, and options are read only for ext3 and ext4: "rw,data=journal" there
// gives kDataJournal, "rw,data=ordered" gives kInPlace. A type not named here also counts as in
// place.
OverwriteReach mount_reach(std::string_view fs_type, std::string_view super_options) {
  if (is_one_of(kCopyOnWrite, fs_type)) return OverwriteReach::kCopyOnWrite;
  if (is_one_of(kLogStructured, fs_type)) return OverwriteReach::kLogStructured;
  if (fs_type == "overlay") return OverwriteReach::kOverlay;
  if (fs_type == "ext3" || fs_type == "ext4") {
    for (const std::string& option : split_options(super_options)) {
      if (option == "data=journal") return OverwriteReach::kDataJournal;
    }
  }
  return OverwriteReach::kInPlace;
}

// For "lowerdir=/l1:/l2::/data,upperdir=/u" the upper layer is "/u" and the lower ones are "/l1",
// "/l2" and "/data", in the order of the option.
OverlayLayers overlay_layers(std::string_view super_options) {
  OverlayLayers layers;
  for (const std::string& option : split_options(super_options)) {
    // Both keys, "upperdir=" and "lowerdir=", are nine characters long, hence the 9 in each
    // substr.
    if (option.starts_with("upperdir=")) layers.upper = option.substr(9);
    if (!option.starts_with("lowerdir=")) continue;
    // The view points into option, so it is valid only within this pass of the loop.
    std::string_view list = std::string_view(option).substr(9);
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      // "::" separates data-only lower layers; they hold content all the same.
      if (colon != 0) layers.lower.emplace_back(list.substr(0, colon));
      // The last path has no colon after it. Without this exit npos + 1 would wrap to 0, nothing
      // would be removed and the loop would never end.
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  return layers;
}

}  // namespace vorn
