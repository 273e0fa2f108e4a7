// The residue scan's freedesktop layout (the trash of the home and of each volume,
// thumbnails, the recently-used list, dot-file histories, the cache folder's browser
// caches) and the scan's entry point, which walks the scope's layout.
#include "storage/privacy_residue.hpp"

#include <map>

#include "storage/residue_walk.hpp"

namespace vorn::residue {
namespace {

constexpr std::uint32_t kStickyBit = 01000;

// One trash folder (files/ with their info/*.trashinfo records): each trashed entry
// is one item carrying its record; a record whose entry is gone is an item itself.
void scan_trash(Walk& walk, Folder& trash, const std::string& trash_path) {
  std::unique_ptr<Folder> files = walk.open_own(trash, "files");
  std::unique_ptr<Folder> info = walk.open_own(trash, "info");
  std::map<std::string, platform::FileIdentity> records;
  if (info) {
    if (auto names = info->list(); names.is_ok()) {
      for (const std::string& name : names.value()) {
        auto metadata = info->entry_metadata(name);
        if (name.ends_with(".trashinfo") && metadata.is_ok() && metadata.value().kind == FileKind::kRegular &&
            walk.is_own(metadata.value())) {
          records.emplace(name, metadata.value().identity);
        }
      }
    }
  }
  auto names = files ? files->list() : Result<std::vector<std::string>>(Status::io_error("no files folder"));
  // Without the entries' names no record can be told to be an orphan.
  if (!names.is_ok()) return;
  for (const std::string& name : names.value()) {
    // A record stays with its entry even when the entry is not listed (another
    // user's, a socket): it is an orphan only once the entry is gone.
    const auto record = records.find(name + ".trashinfo");
    const bool has_record = record != records.end();
    const platform::FileIdentity record_identity = has_record ? record->second : platform::FileIdentity{};
    if (has_record) records.erase(record);
    std::optional<ResidueItem> item =
        walk.entry_item(*files, name, joined(trash_path, "files/" + name), ResidueKind::kTrash);
    if (!item) continue;
    if (has_record) {
      item->companion_path = joined(trash_path, "info/" + name + ".trashinfo");
      item->companion_identity = record_identity;
    }
    walk.offer(std::move(*item));
  }
  for (const auto& [record, identity] : records) {
    if (std::optional<ResidueItem> item =
            walk.entry_item(*info, record, joined(trash_path, "info/" + record), ResidueKind::kTrash)) {
      walk.offer(std::move(*item));
    }
  }
}

// A volume's top-level trash: .Trash-<uid>, and .Trash/<uid> when .Trash is a sticky
// folder and not a link (anyone could otherwise have planted it for the user).
void scan_volume_trash(Walk& walk, const std::string& mount_point) {
  std::unique_ptr<Folder> root = walk.open_anchor(mount_point);
  if (!root) return;
  const std::string uid = std::to_string(walk.scope().user);
  if (std::unique_ptr<Folder> own = walk.open_own(*root, ".Trash-" + uid)) {
    if (walk.first_visit(*own)) scan_trash(walk, *own, joined(mount_point, ".Trash-" + uid));
  }
  // Opened without following a link, then judged by what was opened.
  auto shared = root->open_folder(".Trash");
  if (!shared.is_ok()) return;
  auto facts = shared.value()->metadata();
  if (!facts.is_ok() || (facts.value().permissions & kStickyBit) == 0) return;
  if (std::unique_ptr<Folder> own = walk.open_own(*shared.value(), uid)) {
    if (walk.first_visit(*own)) scan_trash(walk, *own, joined(mount_point, ".Trash/" + uid));
  }
}

bool any_name(std::string_view /*name*/) { return true; }

}  // namespace

void scan_freedesktop_places(Walk& walk) {
  const ResidueScope& scope = walk.scope();
  std::unique_ptr<Folder> home = walk.open_anchor(scope.home);
  Anchors data_homes = user_folders(walk, home.get(), scope.home, {".local", "share"}, scope.data_homes);
  Anchors cache_homes = user_folders(walk, home.get(), scope.home, {".cache"}, scope.cache_homes);

  // Named files first, then the trees, the temp folders last: a scan cut short by its
  // budget in someone's crowded /tmp still shows what the operator asked for.
  for (auto& [path, folder] : data_homes) {
    offer_place(walk, *folder, path, {"recently-used.xbel"}, ResidueKind::kRecentFiles, {});
  }
  if (home) offer_place(walk, *home, scope.home, {".recently-used.xbel"}, ResidueKind::kRecentFiles, {});
  if (home && wants(scope, ResidueKind::kShellHistory)) {
    for (const ResiduePlace& place : shell_history_places()) {
      offer_place(walk, *home, scope.home, place.steps, ResidueKind::kShellHistory, place.name);
    }
  }
  if (home && wants(scope, ResidueKind::kEditorHistory)) {
    for (const ResiduePlace& place : editor_history_places()) {
      offer_place(walk, *home, scope.home, place.steps, ResidueKind::kEditorHistory, place.name);
    }
  }

  for (auto& [path, folder] : data_homes) {
    std::unique_ptr<Folder> trash = walk.open_own(*folder, "Trash");
    if (trash && walk.first_visit(*trash)) scan_trash(walk, *trash, joined(path, "Trash"));
  }
  for (auto& [path, folder] : cache_homes) {
    if (std::unique_ptr<Folder> thumbnails = walk.open_own(*folder, "thumbnails")) {
      offer_entries(walk, *thumbnails, joined(path, "thumbnails"), ResidueKind::kThumbnails, any_name);
    }
  }
  if (home) {
    if (std::unique_ptr<Folder> thumbnails = walk.open_own(*home, ".thumbnails")) {
      offer_entries(walk, *thumbnails, joined(scope.home, ".thumbnails"), ResidueKind::kThumbnails, any_name);
    }
  }
  if (wants(scope, ResidueKind::kBrowserCache)) {
    for (auto& [path, folder] : cache_homes) scan_browser_caches(walk, *folder, path, browser_cache_places());
  }
  for (const std::string& mount_point : scope.mount_points) scan_volume_trash(walk, mount_point);
  scan_temp_folders(walk);
}

}  // namespace vorn::residue

namespace vorn {

ResidueScan scan_privacy_residue(platform::FileSystem& file_system, const ResidueScope& scope) {
  residue::Walk walk(file_system, scope);
  if (scope.layout == ResidueLayout::kWindows) {
    residue::scan_windows_places(walk);
  } else {
    residue::scan_freedesktop_places(walk);
  }
  return std::move(walk).finish();
}

}  // namespace vorn
