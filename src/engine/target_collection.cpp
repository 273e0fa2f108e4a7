// Target expansion. Only lstat decides what is a folder to descend into, so a link
// to a folder is removed as a link and what it points to is never listed.
#include "engine/target_collection.hpp"

namespace vorn {
namespace {

using platform::FileKind;

// The length of what `path` leads to, following links; 0 for folders and when it
// cannot be read.
std::uint64_t followed_length(platform::FileSystem& file_system, const std::string& path) {
  auto info = file_system.metadata(path, true);
  if (!info.is_ok() || info.value().kind == FileKind::kDirectory) return 0;
  return info.value().size_bytes;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

void collect_folder(platform::FileSystem& file_system, const std::string& folder, std::vector<CollectedItem>& items) {
  auto names = file_system.list_folder(folder);
  if (names.is_ok()) {
    std::vector<std::string> sub_folders;
    for (const std::string& name : names.value()) {
      const std::string path = join(folder, name);
      auto own = file_system.metadata(path, false);
      if (own.is_ok() && own.value().kind == FileKind::kDirectory) {
        sub_folders.push_back(path);
      } else if (own.is_ok() && own.value().kind == FileKind::kRegular) {
        items.push_back({path, false, own.value().size_bytes});  // not a link: nothing further to follow
      } else {
        items.push_back({path, false, followed_length(file_system, path)});
      }
    }
    for (const std::string& sub_folder : sub_folders) collect_folder(file_system, sub_folder, items);
  }
  items.push_back({folder, true, 0});
}

}  // namespace

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void collect_items(platform::FileSystem& file_system, const std::string& target, std::vector<CollectedItem>& items) {
  const std::string path = without_trailing_slashes(target);
  auto followed = file_system.metadata(path, true);
  auto own = file_system.metadata(path, false);
  if (own.is_ok() && own.value().kind == FileKind::kSymlink) {
    items.push_back({path, false, followed_length(file_system, path)});
  } else if (followed.is_ok() && followed.value().kind == FileKind::kDirectory) {
    collect_folder(file_system, path, items);
  } else if (followed.is_ok()) {
    items.push_back({path, false, followed.value().size_bytes});
  }
}

void collect_refused_target(platform::FileSystem& file_system, const std::string& target,
                            std::vector<CollectedItem>& items) {
  const std::string path = without_trailing_slashes(target);
  auto own = file_system.metadata(path, false);
  if (!own.is_ok()) return;
  if (own.value().kind == FileKind::kDirectory) {
    items.push_back({path, true, 0});
  } else {
    items.push_back({path, false, followed_length(file_system, path)});
  }
}

}  // namespace vorn
