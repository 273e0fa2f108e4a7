// The residue scan's walk; see privacy_residue.hpp. Every folder below an anchor (the
// home, a data or cache folder, a temp folder, a mount point) is opened by name from
// its open parent, refusing links, and must belong to the user before it is entered.
#include "storage/privacy_residue.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "storage/residue_places.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

using platform::FileKind;
using platform::FileMetadata;
using platform::Folder;

// Each open folder of a tree walk holds a descriptor; deeper trees are measured in part.
constexpr int kMaxDepth = 48;
constexpr std::uint32_t kStickyBit = 01000;

std::string joined(const std::string& folder, std::string_view name) {
  return (folder == "/" ? std::string() : folder) + "/" + std::string(name);
}

// Whether `outer` is `inner` or one of its folders, on whole components.
bool holds(std::string_view outer, std::string_view inner) {
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

ResidueItem temp_item(const std::string& path, const std::string& name, std::uint64_t size, bool is_folder,
                      const platform::FileIdentity& identity) {
  ResidueItem item;
  item.identity = identity;
  item.kind = ResidueKind::kTempFiles;
  item.path = path;
  item.name = name;
  item.size_bytes = size;
  item.is_folder = is_folder;
  return item;
}

struct TreeFacts {
  std::uint64_t bytes = 0;
  std::int64_t newest = 0;  // the latest change in the tree, the folder's own included
  bool is_all_own = true;
  bool is_plain = true;  // only files, folders and links: no sockets, pipes or devices
  bool is_partial = false;

  void add(const TreeFacts& inner) {
    bytes += inner.bytes;
    newest = std::max(newest, inner.newest);
    is_all_own = is_all_own && inner.is_all_own;
    is_plain = is_plain && inner.is_plain;
    is_partial = is_partial || inner.is_partial;
  }
};

class Walk {
 public:
  Walk(platform::FileSystem& file_system, const ResidueScope& scope) : file_system_(file_system), scope_(scope) {}

  // Counts one examined entry; false once the budget is spent.
  bool take_entry() {
    if (scan_.is_cut_short) return false;
    ++entries_;
    if (entries_ > scope_.max_entries || (entries_ % 64 == 0 && std::chrono::steady_clock::now() >= scope_.deadline)) {
      scan_.is_cut_short = true;
    }
    return !scan_.is_cut_short;
  }

  bool is_own(const FileMetadata& metadata) const { return metadata.owner == scope_.user; }

  bool is_old(std::int64_t modified_seconds) const {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(scope_.now.time_since_epoch()).count();
    return now - modified_seconds > std::chrono::seconds(kTempFileAge).count();
  }

  bool is_kept(std::string_view path) const {
    return std::any_of(scope_.kept_paths.begin(), scope_.kept_paths.end(),
                       [&](const std::string& kept) { return holds(kept, path) || holds(path, kept); });
  }

  // An anchor folder by path: links on the way are followed, as the system or the
  // operator named it. Below it nothing is.
  std::unique_ptr<Folder> open_anchor(const std::string& path) {
    auto opened = file_system_.open_folder(path);
    if (!opened.is_ok()) return nullptr;
    anchors_.insert(path);
    return std::move(opened).value();
  }

  // The deepest anchor holding `path`: every step below it was taken without a link.
  std::string anchor_of(std::string_view path) const {
    std::string found;
    for (const std::string& anchor : anchors_) {
      if (anchor.size() > found.size() && holds(anchor, path) && anchor != path) found = anchor;
    }
    return found;
  }

  // A folder of the user's below `folder`, never through a link; nullptr otherwise.
  std::unique_ptr<Folder> open_own(Folder& folder, const std::string& name) {
    auto metadata = folder.entry_metadata(name);
    if (!metadata.is_ok() || metadata.value().kind != FileKind::kDirectory || !is_own(metadata.value())) return nullptr;
    auto opened = folder.open_folder(name);
    if (!opened.is_ok()) return nullptr;
    // The entry may have been swapped since it was looked at.
    auto now = opened.value()->metadata();
    if (!now.is_ok() || now.value().identity != metadata.value().identity) return nullptr;
    return std::move(opened).value();
  }

  // Whether this folder is met for the first time: $XDG_DATA_HOME may be
  // ~/.local/share under another name, a bind mount may show a volume twice.
  bool first_visit(Folder& folder) {
    auto metadata = folder.metadata();
    if (!metadata.is_ok()) return false;
    return visited_.insert({metadata.value().identity.device, metadata.value().identity.inode}).second;
  }

  TreeFacts measure(Folder& folder, const FileMetadata& self, int depth);
  std::optional<ResidueItem> entry_item(Folder& folder, const std::string& name, const std::string& path,
                                        ResidueKind kind);
  void offer(ResidueItem item);
  TreeFacts collect_temp(Folder& folder, const std::string& path, int depth, std::vector<ResidueItem>& found);

  ResidueScan finish() && {
    std::stable_sort(scan_.items.begin(), scan_.items.end(),
                     [](const ResidueItem& a, const ResidueItem& b) { return a.kind < b.kind; });
    return std::move(scan_);
  }

  const ResidueScope& scope() const { return scope_; }

 private:
  platform::FileSystem& file_system_;
  const ResidueScope& scope_;
  ResidueScan scan_;
  std::uint64_t entries_ = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
  std::set<std::string> anchors_;
  std::set<std::string> offered_;
};

TreeFacts Walk::measure(Folder& folder, const FileMetadata& self, int depth) {
  TreeFacts facts;
  facts.newest = self.modified_seconds;
  facts.is_all_own = is_own(self);
  auto names = folder.list();
  if (!names.is_ok()) {
    facts.is_partial = true;
    return facts;
  }
  for (const std::string& name : names.value()) {
    if (!take_entry()) {
      facts.is_partial = true;
      break;
    }
    auto metadata = folder.entry_metadata(name);
    if (!metadata.is_ok()) {
      facts.is_partial = true;
      continue;
    }
    const FileMetadata& entry = metadata.value();
    facts.is_all_own = facts.is_all_own && is_own(entry);
    facts.newest = std::max(facts.newest, entry.modified_seconds);
    if (entry.kind == FileKind::kRegular) {
      facts.bytes += entry.size_bytes;
    } else if (entry.kind == FileKind::kDirectory) {
      if (depth >= kMaxDepth) {
        facts.is_partial = true;
        continue;
      }
      auto inner = folder.open_folder(name);
      if (!inner.is_ok()) {
        facts.is_partial = true;
        continue;
      }
      facts.add(measure(*inner.value(), entry, depth + 1));
    } else if (entry.kind == FileKind::kOther) {
      facts.is_plain = false;
    }
  }
  return facts;
}

// The item for one entry of the user's: a file or link as it is, a folder with its
// tree's size. Nothing for other users' entries, sockets, pipes and devices.
std::optional<ResidueItem> Walk::entry_item(Folder& folder, const std::string& name, const std::string& path,
                                            ResidueKind kind) {
  // Places looked for by name and absent cost nothing of the budget.
  auto metadata = folder.entry_metadata(name);
  if (!metadata.is_ok() || !take_entry() || !is_own(metadata.value())) return std::nullopt;
  const FileMetadata& entry = metadata.value();
  ResidueItem item;
  item.kind = kind;
  item.path = path;
  item.name = name;
  item.identity = entry.identity;
  if (entry.kind == FileKind::kRegular) {
    item.size_bytes = entry.size_bytes;
  } else if (entry.kind == FileKind::kDirectory) {
    item.is_folder = true;
    std::unique_ptr<Folder> inner = open_own(folder, name);
    if (!inner) return std::nullopt;
    const TreeFacts facts = measure(*inner, entry, 1);
    item.size_bytes = facts.bytes;
    item.is_size_partial = facts.is_partial;
    // The folder is the user's, but a job would destroy what it holds of others too.
    if (!facts.is_all_own) item.reason = "Holds files of another user.";
  } else if (entry.kind != FileKind::kSymlink) {
    return std::nullopt;
  }
  return item;
}

void Walk::offer(ResidueItem item) {
  if (is_kept(item.path) || !offered_.insert(item.path).second) return;
  if (!is_valid_utf8(item.path) || !is_valid_utf8(item.companion_path) || !is_valid_utf8(item.name)) {
    ++scan_.not_utf8;
    return;
  }
  if (!check_target(item.path, scope_.safety).allowed) {
    ++scan_.refused_by_policy;
    return;
  }
  if (scan_.items.size() >= scope_.max_items) {
    scan_.is_cut_short = true;
    return;
  }
  item.beneath = anchor_of(item.path);
  scan_.items.push_back(std::move(item));
}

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

// Follows `steps` below `anchor` through the user's folders; nullptr when one is
// missing, a link or another user's. `path` becomes the folder's path.
std::unique_ptr<Folder> open_steps(Walk& walk, Folder& anchor, const std::vector<std::string>& steps,
                                   std::string& path) {
  std::unique_ptr<Folder> at;
  for (const std::string& step : steps) {
    at = walk.open_own(at ? *at : anchor, step);
    if (!at) return nullptr;
    path = joined(path, step);
  }
  return at;
}

// Follows `steps` below an anchor through the user's folders; the last step's entry
// becomes an item.
void offer_place(Walk& walk, Folder& anchor, const std::string& anchor_path, const std::vector<std::string>& steps,
                 ResidueKind kind, std::string_view name) {
  std::string path = anchor_path;
  const std::vector<std::string> holder_steps(steps.begin(), steps.end() - 1);
  std::unique_ptr<Folder> holder = holder_steps.empty() ? nullptr : open_steps(walk, anchor, holder_steps, path);
  Folder* at = holder_steps.empty() ? &anchor : holder.get();
  if (at == nullptr) return;
  std::optional<ResidueItem> item = walk.entry_item(*at, steps.back(), joined(path, steps.back()), kind);
  if (!item) return;
  if (!name.empty()) item->name = std::string(name);
  walk.offer(std::move(*item));
}

bool is_running(const Walk& walk, const std::vector<std::string_view>& programs) {
  const std::vector<std::string>& running = walk.scope().running_programs;
  return std::any_of(running.begin(), running.end(), [&](const std::string& name) {
    return std::find(programs.begin(), programs.end(), name) != programs.end();
  });
}

ResidueItem in_use_if_running(const Walk& walk, ResidueItem item, std::string_view browser,
                              const std::vector<std::string_view>& programs) {
  if (is_running(walk, programs)) {
    item.is_in_use = true;
    item.reason = std::string(browser) + " is running: close it to clear its cache.";
  }
  return item;
}

void offer_cache(Walk& walk, Folder& holder, const std::string& entry, const std::string& path, std::string name,
                 const BrowserCachePlace& place) {
  std::optional<ResidueItem> item = walk.entry_item(holder, entry, path, ResidueKind::kBrowserCache);
  if (!item || !item->is_folder) return;
  item->name = std::move(name);
  walk.offer(in_use_if_running(walk, std::move(*item), place.browser, place.programs));
}

void scan_browser_caches(Walk& walk, Folder& cache_home, const std::string& cache_path) {
  for (const BrowserCachePlace& place : browser_cache_places()) {
    std::string path = cache_path;
    const std::vector<std::string> holder_steps(place.steps.begin(), place.steps.end() - 1);
    std::unique_ptr<Folder> holder = holder_steps.empty() ? nullptr : open_steps(walk, cache_home, holder_steps, path);
    Folder* at = holder_steps.empty() ? &cache_home : holder.get();
    if (at == nullptr) continue;
    const std::string cache_name = std::string(place.browser) + " cache";
    if (place.profile_cache.empty()) {
      offer_cache(walk, *at, place.steps.back(), joined(path, place.steps.back()), cache_name, place);
      continue;
    }
    std::unique_ptr<Folder> profiles = walk.open_own(*at, place.steps.back());
    if (!profiles) continue;
    const std::string profiles_path = joined(path, place.steps.back());
    auto names = profiles->list();
    for (const std::string& profile : names.is_ok() ? names.value() : std::vector<std::string>{}) {
      std::unique_ptr<Folder> folder = walk.open_own(*profiles, profile);
      if (!folder) continue;
      offer_cache(walk, *folder, std::string(place.profile_cache),
                  joined(joined(profiles_path, profile), place.profile_cache), cache_name + " (" + profile + ")",
                  place);
    }
  }
}

void scan_thumbnails(Walk& walk, Folder& folder, const std::string& path) {
  auto names = folder.list();
  for (const std::string& name : names.is_ok() ? names.value() : std::vector<std::string>{}) {
    if (std::optional<ResidueItem> item = walk.entry_item(folder, name, joined(path, name), ResidueKind::kThumbnails)) {
      walk.offer(std::move(*item));
    }
  }
}

bool wants(const ResidueScope& scope, ResidueKind kind) {
  return std::find(scope.opt_in.begin(), scope.opt_in.end(), kind) != scope.opt_in.end();
}

// The user's old temp entries below `folder`, depth first. A folder whose whole tree
// is the user's, plain and old becomes one item in place of what it holds; otherwise
// its old files are items of their own. Other users' entries are passed over.
TreeFacts Walk::collect_temp(Folder& folder, const std::string& path, int depth, std::vector<ResidueItem>& found) {
  TreeFacts facts;
  auto names = folder.list();
  if (!names.is_ok()) {
    facts.is_partial = true;
    return facts;
  }
  for (const std::string& name : names.value()) {
    const std::string entry_path = joined(path, name);
    if ((depth == 0 && is_service_entry(name)) || is_kept(entry_path)) {
      facts.is_plain = false;  // the folder holding it is not residue as a whole
      continue;
    }
    if (!take_entry()) {
      facts.is_partial = true;
      break;
    }
    auto metadata = folder.entry_metadata(name);
    if (!metadata.is_ok()) {
      facts.is_partial = true;
      continue;
    }
    const FileMetadata& entry = metadata.value();
    facts.newest = std::max(facts.newest, entry.modified_seconds);
    if (!is_own(entry)) {
      facts.is_all_own = false;
      continue;
    }
    if (entry.kind == FileKind::kRegular || entry.kind == FileKind::kSymlink) {
      if (entry.kind == FileKind::kRegular) facts.bytes += entry.size_bytes;
      if (is_old(entry.modified_seconds)) {
        found.push_back(temp_item(entry_path, name, entry.kind == FileKind::kRegular ? entry.size_bytes : 0, false,
                                  entry.identity));
      }
    } else if (entry.kind == FileKind::kDirectory) {
      std::unique_ptr<Folder> inner = depth < kMaxDepth ? open_own(folder, name) : nullptr;
      if (!inner) {
        facts.is_partial = true;
        continue;
      }
      const std::size_t first = found.size();
      TreeFacts tree = collect_temp(*inner, entry_path, depth + 1, found);
      tree.newest = std::max(tree.newest, entry.modified_seconds);
      if (tree.is_all_own && tree.is_plain && !tree.is_partial && is_old(tree.newest) &&
          check_target(entry_path, scope_.safety).allowed) {
        found.resize(first);
        found.push_back(temp_item(entry_path, name, tree.bytes, true, entry.identity));
      }
      facts.add(tree);
    } else {
      facts.is_plain = false;
    }
  }
  return facts;
}

using Anchors = std::vector<std::pair<std::string, std::unique_ptr<Folder>>>;

// The home's own folder at `steps` (reached without following a link), then the
// folders the environment names instead, each folder once.
Anchors user_folders(Walk& walk, Folder* home, const std::string& home_path, const std::vector<std::string>& steps,
                     const std::vector<std::string>& named) {
  Anchors anchors;
  std::string path = home_path;
  std::unique_ptr<Folder> own = home != nullptr ? open_steps(walk, *home, steps, path) : nullptr;
  if (own && walk.first_visit(*own)) anchors.emplace_back(path, std::move(own));
  for (const std::string& folder : named) {
    std::unique_ptr<Folder> opened = walk.open_anchor(folder);
    if (opened && walk.first_visit(*opened)) anchors.emplace_back(folder, std::move(opened));
  }
  return anchors;
}

}  // namespace

ResidueScan scan_privacy_residue(platform::FileSystem& file_system, const ResidueScope& scope) {
  Walk walk(file_system, scope);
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
      scan_thumbnails(walk, *thumbnails, joined(path, "thumbnails"));
    }
  }
  if (home) {
    if (std::unique_ptr<Folder> thumbnails = walk.open_own(*home, ".thumbnails")) {
      scan_thumbnails(walk, *thumbnails, joined(scope.home, ".thumbnails"));
    }
  }
  if (wants(scope, ResidueKind::kBrowserCache)) {
    for (auto& [path, folder] : cache_homes) scan_browser_caches(walk, *folder, path);
  }
  for (const std::string& mount_point : scope.mount_points) scan_volume_trash(walk, mount_point);

  for (const std::string& temp : scope.temp_folders) {
    std::unique_ptr<Folder> folder = walk.open_anchor(temp);
    if (!folder || !walk.first_visit(*folder)) continue;
    std::vector<ResidueItem> found;
    walk.collect_temp(*folder, temp, 0, found);
    for (ResidueItem& item : found) walk.offer(std::move(item));
  }
  return std::move(walk).finish();
}

}  // namespace vorn
