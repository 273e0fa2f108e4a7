// The chain of open folders of the item loop; see folder_walker.hpp.
#include "engine/folder_walker.hpp"

#include <algorithm>

namespace vorn {
namespace {

using platform::FileKind;

Status moved() { return Status::error(Status::Kind::kNotFound, kMovedDuringJob); }

// Not found, a link or a file where the folder was: the name no longer leads there.
bool means_moved(const Status& status) { return status.kind() == Status::Kind::kNotFound; }

}  // namespace

bool FolderWalker::is_unchanged(std::size_t depth) {
  const FolderNode& node = folders_[chain_[depth].node];
  if (depth == 0) {
    // The anchor is the one folder found by path: the path must still lead to it.
    auto now = file_system_.followed_metadata(node.name);
    return now.is_ok() && now.value().kind == FileKind::kDirectory && now.value().identity == node.identity;
  }
  auto entry = chain_[depth - 1].folder->entry_metadata(node.name);
  return entry.is_ok() && entry.value().kind == FileKind::kDirectory && entry.value().identity == node.identity;
}

Status FolderWalker::open_step(std::uint32_t node) {
  const FolderNode& wanted = folders_[node];
  auto opened = chain_.empty() ? file_system_.open_folder(wanted.name)
                               : chain_.back().folder->open_folder(wanted.name);
  if (!opened.is_ok()) {
    if (means_moved(opened.status())) return moved();
    return Status::io_error("Cannot open folder: " + opened.status().message());
  }
  auto info = opened.value()->metadata();
  if (!info.is_ok() || info.value().identity != wanted.identity) return moved();
  chain_.push_back(Step{node, std::move(opened).value()});
  return Status::ok();
}

Result<platform::Folder*> FolderWalker::enter(std::uint32_t node) {
  std::vector<std::uint32_t> lineage;
  for (std::uint32_t at = node; at != kNoFolder; at = folders_[at].parent) lineage.push_back(at);
  std::reverse(lineage.begin(), lineage.end());

  std::size_t kept = 0;
  while (kept < chain_.size() && kept < lineage.size() && chain_[kept].node == lineage[kept]) ++kept;
  chain_.resize(kept);
  for (std::size_t depth = 0; depth < kept; ++depth) {
    if (!is_unchanged(depth)) {
      chain_.resize(depth);
      return moved();
    }
  }
  for (std::size_t depth = kept; depth < lineage.size(); ++depth) {
    if (Status opened = open_step(lineage[depth]); !opened.is_ok()) return opened;
  }
  return chain_.back().folder.get();
}

}  // namespace vorn
