// The residue scan's walk; see residue_walk.hpp.
#include "storage/residue_walk.hpp"

#include <algorithm>

#include "util/utf8_text.hpp"

namespace vorn::residue {
namespace {

// Each open folder of a tree walk holds a descriptor; deeper trees are measured in part.
constexpr int kMaxDepth = 48;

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

}  // namespace

std::string joined(const std::string& folder, std::string_view name) {
  return folder + (folder.ends_with('/') ? "" : "/") + std::string(name);
}

bool holds(std::string_view outer, std::string_view inner) {
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer.ends_with('/') || inner[outer.size()] == '/';
}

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

namespace {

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

}  // namespace

void scan_browser_caches(Walk& walk, Folder& cache_home, const std::string& cache_path,
                         const std::vector<BrowserCachePlace>& places) {
  for (const BrowserCachePlace& place : places) {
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

void offer_entries(Walk& walk, Folder& folder, const std::string& path, ResidueKind kind,
                   bool (*wanted)(std::string_view name)) {
  auto names = folder.list();
  for (const std::string& name : names.is_ok() ? names.value() : std::vector<std::string>{}) {
    if (!wanted(name)) continue;
    if (std::optional<ResidueItem> item = walk.entry_item(folder, name, joined(path, name), kind)) {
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


void scan_temp_folders(Walk& walk) {
  for (const std::string& temp : walk.scope().temp_folders) {
    std::unique_ptr<Folder> folder = walk.open_anchor(temp);
    if (!folder || !walk.first_visit(*folder)) continue;
    std::vector<ResidueItem> found;
    walk.collect_temp(*folder, temp, 0, found);
    for (ResidueItem& item : found) walk.offer(std::move(item));
  }
}

}  // namespace vorn::residue
