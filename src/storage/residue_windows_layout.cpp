// The residue scan's Windows layout: below the profile, %LOCALAPPDATA% and %APPDATA%
// (the profile's own AppData folders first) Explorer's thumbnail caches and recent
// list, PowerShell's and the dot-file histories and the browsers' caches; each local
// drive's Recycle Bin folder of the user's SID; the temp folders. Paths are the
// engine's Windows form, a drive and '/' between names. Portable code: the places are
// names, the walk is the freedesktop layout's.
#include <map>

#include "storage/recycle_bin_record.hpp"
#include "storage/residue_walk.hpp"

namespace vorn::residue {
namespace {

// The name the record gives the deleted entry; nothing when it says none. The record
// is the user's own regular file (checked by the caller) and is read only so far.
std::optional<std::string> recorded_name(Folder& folder, const std::string& record,
                                         const platform::FileIdentity& identity) {
  auto file = folder.open_file(record, platform::OpenMode::kRead);
  if (!file.is_ok()) return std::nullopt;
  auto opened = file.value()->metadata();
  if (!opened.is_ok() || opened.value().identity != identity) return std::nullopt;
  std::vector<std::uint8_t> bytes(kMaxRecycleRecordBytes);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto read = file.value()->read(std::span<std::uint8_t>(bytes).subspan(filled));
    if (!read.is_ok() || read.value() == 0) break;
    filled += read.value();
  }
  bytes.resize(filled);
  return recycle_record_name(bytes);
}

// A drive's <drive>/$Recycle.Bin/<SID>: each "$R…" entry is one item with its "$I…"
// record, named as the record names it; a record whose entry is gone is an item itself.
// The Recycle Bin is the system's folder: it is opened without following a link but
// need not be the user's; the SID folder must be.
void scan_recycle_bin(Walk& walk, const std::string& drive) {
  const std::string& sid = walk.scope().user_sid;
  if (sid.empty()) return;
  std::unique_ptr<Folder> root = walk.open_anchor(drive);
  if (!root) return;
  auto bin = root->open_folder("$Recycle.Bin");
  if (!bin.is_ok()) return;
  std::unique_ptr<Folder> own = walk.open_own(*bin.value(), sid);
  if (!own || !walk.first_visit(*own)) return;
  const std::string path = joined(joined(drive, "$Recycle.Bin"), sid);
  auto names = own->list();
  if (!names.is_ok()) return;
  std::map<std::string, platform::FileIdentity> records;  // by the part after "$I"
  for (const std::string& name : names.value()) {
    if (!name.starts_with("$I") || name.size() == 2) continue;
    auto metadata = own->entry_metadata(name);
    if (metadata.is_ok() && metadata.value().kind == FileKind::kRegular && walk.is_own(metadata.value())) {
      records.emplace(name.substr(2), metadata.value().identity);
    }
  }
  for (const std::string& name : names.value()) {
    if (!name.starts_with("$R") || name.size() == 2) continue;
    const auto record = records.find(name.substr(2));
    const bool has_record = record != records.end();
    const platform::FileIdentity record_identity = has_record ? record->second : platform::FileIdentity{};
    if (has_record) records.erase(record);
    std::optional<ResidueItem> item = walk.entry_item(*own, name, joined(path, name), ResidueKind::kTrash);
    if (!item) continue;
    if (has_record) {
      const std::string record_name = "$I" + name.substr(2);
      item->companion_path = joined(path, record_name);
      item->companion_identity = record_identity;
      if (auto original = recorded_name(*own, record_name, record_identity)) item->name = std::move(*original);
    }
    walk.offer(std::move(*item));
  }
  for (const auto& [suffix, identity] : records) {
    const std::string record_name = "$I" + suffix;
    std::optional<ResidueItem> item =
        walk.entry_item(*own, record_name, joined(path, record_name), ResidueKind::kTrash);
    if (!item) continue;
    if (auto original = recorded_name(*own, record_name, identity)) item->name = std::move(*original);
    walk.offer(std::move(*item));
  }
}

}  // namespace

void scan_windows_places(Walk& walk) {
  const ResidueScope& scope = walk.scope();
  std::unique_ptr<Folder> home = walk.open_anchor(scope.home);
  Anchors local = user_folders(walk, home.get(), scope.home, {"AppData", "Local"}, scope.local_app_data);
  Anchors roaming = user_folders(walk, home.get(), scope.home, {"AppData", "Roaming"}, scope.roaming_app_data);

  // Named files and small folders first, the Recycle Bin and temp folders last, as in
  // the freedesktop layout.
  for (auto& [path, folder] : roaming) {
    std::string recent_path = path;
    if (std::unique_ptr<Folder> recent = open_steps(walk, *folder, {"Microsoft", "Windows", "Recent"}, recent_path)) {
      offer_entries(walk, *recent, recent_path, ResidueKind::kRecentFiles, is_recent_entry);
    }
  }
  if (wants(scope, ResidueKind::kShellHistory)) {
    for (auto& [path, folder] : roaming) {
      offer_place(walk, *folder, path,
                  {"Microsoft", "Windows", "PowerShell", "PSReadLine", "ConsoleHost_history.txt"},
                  ResidueKind::kShellHistory, "PowerShell history");
    }
    // Git Bash and other ports keep their dot files in the profile.
    if (home) {
      for (const ResiduePlace& place : shell_history_places()) {
        offer_place(walk, *home, scope.home, place.steps, ResidueKind::kShellHistory, place.name);
      }
    }
  }
  if (home && wants(scope, ResidueKind::kEditorHistory)) {
    for (const ResiduePlace& place : editor_history_places()) {
      offer_place(walk, *home, scope.home, place.steps, ResidueKind::kEditorHistory, place.name);
    }
  }
  for (auto& [path, folder] : local) {
    std::string explorer_path = path;
    if (std::unique_ptr<Folder> explorer =
            open_steps(walk, *folder, {"Microsoft", "Windows", "Explorer"}, explorer_path)) {
      offer_entries(walk, *explorer, explorer_path, ResidueKind::kThumbnails, is_thumbnail_cache);
    }
  }
  if (wants(scope, ResidueKind::kBrowserCache)) {
    for (auto& [path, folder] : local) scan_browser_caches(walk, *folder, path, windows_browser_cache_places());
  }
  for (const std::string& drive : scope.mount_points) scan_recycle_bin(walk, drive);
  scan_temp_folders(walk);
}

}  // namespace vorn::residue
