// The residue scan's walk, shared by its layouts (freedesktop, Windows): anchors opened
// by path, every folder below them opened by name from its open parent without
// following a link and entered only when it is the user's, each item passed through
// the safety policy, the budget counted. Internal to the scan; see privacy_residue.hpp.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/privacy_residue.hpp"
#include "storage/residue_places.hpp"

namespace vorn::residue {

using platform::FileKind;
using platform::FileMetadata;
using platform::Folder;

// The folder's path and an entry name, one '/' between ("C:/" and "x" make "C:/x").
std::string joined(const std::string& folder, std::string_view name);

// Whether `outer` is `inner` or one of its folders, on whole components ("C:/" holds
// "C:/x", "/a" does not hold "/ab").
bool holds(std::string_view outer, std::string_view inner);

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

// Follows `steps` below `anchor` through the user's folders; nullptr when one is
// missing, a link or another user's. `path` becomes the folder's path.
std::unique_ptr<Folder> open_steps(Walk& walk, Folder& anchor, const std::vector<std::string>& steps,
                                   std::string& path);

// Follows `steps` below an anchor through the user's folders; the last step's entry
// becomes an item, called `name` when that is not empty.
void offer_place(Walk& walk, Folder& anchor, const std::string& anchor_path, const std::vector<std::string>& steps,
                 ResidueKind kind, std::string_view name);

// Each entry of `folder` whose name `wanted` accepts becomes an item of `kind`.
void offer_entries(Walk& walk, Folder& folder, const std::string& path, ResidueKind kind,
                   bool (*wanted)(std::string_view name));

// The caches of `places` below `cache_home`, marked in use while their browser runs.
void scan_browser_caches(Walk& walk, Folder& cache_home, const std::string& cache_path,
                         const std::vector<BrowserCachePlace>& places);

bool wants(const ResidueScope& scope, ResidueKind kind);

using Anchors = std::vector<std::pair<std::string, std::unique_ptr<Folder>>>;

// The home's own folder at `steps` (reached without following a link), then the
// folders the environment names instead, each folder once.
Anchors user_folders(Walk& walk, Folder* home, const std::string& home_path, const std::vector<std::string>& steps,
                     const std::vector<std::string>& named);

// The user's old entries of the scope's temp folders, each folder once.
void scan_temp_folders(Walk& walk);

// The layouts' places; the walk is finished by the caller.
void scan_freedesktop_places(Walk& walk);
void scan_windows_places(Walk& walk);

}  // namespace vorn::residue
