// Target expansion by folder handles. Only lstat decides what is a folder to descend
// into, and folders are opened without following links, so a link to a folder is
// removed as a link and what it points to is never listed.
#include "engine/target_collection.hpp"

#include "engine/item_texts.hpp"

namespace vorn {
namespace {

using platform::FileKind;
using platform::FileMetadata;

std::string join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The length of what an entry leads to, following links; 0 for folders and when it
// cannot be read.
std::uint64_t followed_length(platform::Folder& folder, const std::string& name, const FileMetadata& own) {
  if (own.kind != FileKind::kSymlink) return own.kind == FileKind::kDirectory ? 0 : own.size_bytes;
  auto followed = folder.followed_metadata(name);
  if (!followed.is_ok() || followed.value().kind == FileKind::kDirectory) return 0;
  return followed.value().size_bytes;
}

CollectedItem item_at(std::uint32_t folder, const std::string& path, std::size_t name_size, const FileMetadata& own,
                      std::uint64_t size) {
  CollectedItem item;
  item.path = path;
  item.is_dir = own.kind == FileKind::kDirectory;
  item.size_bytes = item.is_dir ? 0 : size;
  item.kind = own.kind;
  item.identity = own.identity;
  item.folder = folder;
  item.name_offset = static_cast<std::uint32_t>(path.size() - name_size);
  return item;
}

// Splits a path into the folder that holds it and its final name ("/a" → "/", "a";
// "a" → ".", "a").
std::pair<std::string, std::string> split_parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder `parent` reached from the pin's scanned folder one entry at a time, with
// no link followed below it. Fails when `parent` is not at or below that folder.
Result<std::unique_ptr<platform::Folder>> open_beneath(platform::FileSystem& file_system, const TargetPin& pin,
                                                       const std::string& parent) {
  const std::string beneath = without_trailing_slashes(pin.beneath);
  if (parent != beneath && !parent.starts_with(beneath == "/" ? beneath : beneath + "/")) {
    return Status::invalid("not below the scanned folder");
  }
  auto at = file_system.open_folder(beneath);
  std::size_t start = beneath.size();
  while (at.is_ok() && start < parent.size()) {
    if (parent[start] == '/') ++start;
    const std::size_t end = std::min(parent.find('/', start), parent.size());
    const std::string step = parent.substr(start, end - start);
    if (step.empty() || step == "." || step == "..") return Status::invalid("not below the scanned folder");
    at = at.value()->open_folder(step);
    start = end;
  }
  return at;
}

}  // namespace

namespace {

// A target reported by its text alone.
CollectedItem bare_item(const std::string& target) {
  CollectedItem item;
  item.path = without_trailing_slashes(target);
  return item;
}

}  // namespace

void CollectedItemCodec::write(const CollectedItem& item, ByteWriter& out) {
  out.text(item.path);
  out.flag(item.is_dir);
  out.number(item.size_bytes);
  out.number(static_cast<std::uint64_t>(item.kind));
  out.number(item.identity.device);
  out.number(item.identity.inode);
  out.number(item.folder);
  out.number(item.own_folder);
  out.number(item.name_offset);
}

bool CollectedItemCodec::read(ByteReader& in, CollectedItem& item) {
  std::uint64_t kind = 0;
  std::uint64_t folder = 0;
  std::uint64_t own_folder = 0;
  std::uint64_t name_offset = 0;
  if (!in.text(item.path) || !in.flag(item.is_dir) || !in.number(item.size_bytes) || !in.number(kind) ||
      !in.number(item.identity.device) || !in.number(item.identity.inode) || !in.number(folder) ||
      !in.number(own_folder) || !in.number(name_offset)) {
    return false;
  }
  if (kind > static_cast<std::uint64_t>(FileKind::kOther) || name_offset > item.path.size()) return false;
  item.kind = static_cast<FileKind>(kind);
  item.folder = static_cast<std::uint32_t>(folder);
  item.own_folder = static_cast<std::uint32_t>(own_folder);
  item.name_offset = static_cast<std::uint32_t>(name_offset);
  return true;
}

CollectedItem CollectedItemCodec::unreadable(const Status&) {
  CollectedItem item;
  item.path = "(unknown item)";
  return item;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::uint32_t TargetCollector::add_folder_node(std::uint32_t parent, std::string name,
                                               platform::FileIdentity identity) {
  collected_.folders.push_back(FolderNode{parent, std::move(name), identity});
  return static_cast<std::uint32_t>(collected_.folders.size() - 1);
}

bool TargetCollector::collect_target(const std::string& target, const TargetPin* pin) {
  const std::string path = without_trailing_slashes(target);
  const auto parent_and_name = split_parent(path);
  const std::string& parent = parent_and_name.first;
  const std::string& name = parent_and_name.second;
  if (name.empty()) return true;  // the root: refused by the policy, never collected
  if (name == "." || name == "..") {
    add_untouched_target(path, kNotNamedTarget);
    return true;
  }

  // A target that is not there is reported, never silently dropped: a certificate
  // must not read as complete when part of what was asked for was never found.
  auto anchor = pin != nullptr ? open_beneath(file_system_, *pin, parent) : file_system_.open_folder(parent);
  if (pin != nullptr && !anchor.is_ok()) {
    add_untouched_target(path, kNotAsScanned);
    return true;
  }
  if (!anchor.is_ok()) {
    add_untouched_target(path, anchor.status().kind() == Status::Kind::kNotFound
                                   ? std::string(kTargetNotFound)
                                   : "Left untouched: the folder holding it cannot be opened: " + anchor.status().message());
    return true;
  }
  platform::Folder& folder = *anchor.value();
  auto anchor_info = folder.metadata();
  auto own = folder.entry_metadata(name);
  if (!anchor_info.is_ok() || !own.is_ok()) {
    const Status& why = anchor_info.is_ok() ? own.status() : anchor_info.status();
    add_untouched_target(path, why.kind() == Status::Kind::kNotFound || why.message() == "File name too long"
                                   ? std::string(kTargetNotFound)
                                   : "Left untouched: it cannot be looked up: " + why.message());
    return true;
  }
  if (pin != nullptr && own.value().identity != pin->identity) {
    add_untouched_target(path, kNotAsScanned);
    return true;
  }
  const platform::FileIdentity anchor_identity = anchor_info.value().identity;
  // Already among the items: the same target twice, or one inside a folder collected
  // before. Processing it twice would only fail on what the first pass removed.
  if (expanded_folders_.count({anchor_identity.device, anchor_identity.inode}) != 0) return true;
  if (!target_entries_.insert({anchor_identity.device, anchor_identity.inode, name}).second) return true;

  const std::uint32_t anchor_node = add_folder_node(kNoFolder, parent, anchor_identity);
  const FileMetadata& info = own.value();
  if (info.kind != FileKind::kDirectory) {
    collected_.items.push_back(item_at(anchor_node, path, name.size(), info, followed_length(folder, name, info)));
    return true;
  }
  return collect_sub_folder(folder, anchor_node, name, info, path);
}

bool TargetCollector::collect_sub_folder(platform::Folder& parent, std::uint32_t parent_node, const std::string& name,
                                         const FileMetadata& info, const std::string& path) {
  const std::uint32_t node = add_folder_node(parent_node, name, info.identity);
  bool go_on = true;
  if (auto opened = parent.open_folder(name); opened.is_ok()) {
    auto opened_info = opened.value()->metadata();
    // Swapped between the listing and the open: leave it to the item loop to report.
    if (opened_info.is_ok() && opened_info.value().identity == info.identity) {
      go_on = collect_folder(*opened.value(), node, path);
    }
  }
  CollectedItem item = item_at(parent_node, path, name.size(), info, 0);
  item.own_folder = node;
  collected_.items.push_back(std::move(item));
  return go_on;
}

bool TargetCollector::collect_folder(platform::Folder& folder, std::uint32_t node, const std::string& path) {
  if (cancel_flag_.load()) return false;
  const platform::FileIdentity identity = collected_.folders[node].identity;
  expanded_folders_.insert({identity.device, identity.inode});
  auto names = folder.list();
  if (!names.is_ok()) return true;  // the folder item alone: its removal will say why
  const auto folder_info = folder.metadata();
  const std::uint64_t mount_id = folder_info.is_ok() ? folder_info.value().mount_id : 0;

  std::vector<std::pair<std::string, FileMetadata>> sub_folders;
  for (const std::string& name : names.value()) {
    // A target of its own, collected before: its items are in the list already.
    if (target_entries_.count({identity.device, identity.inode, name}) != 0) continue;
    auto own = folder.entry_metadata(name);
    if (!own.is_ok()) continue;  // gone since the listing
    // By mount identity where the system tells it: overlay gives a lower layer's files
    // the device of that layer, though they are on the overlay's own mount.
    const bool is_other_mount = mount_id != 0 && own.value().mount_id != 0
                                    ? own.value().mount_id != mount_id
                                    : own.value().identity.device != identity.device;
    if (is_other_mount) {
      add_mounted_inside(folder, node, join(path, name), name, own.value());
    } else if (own.value().kind == FileKind::kDirectory) {
      sub_folders.emplace_back(name, own.value());
    } else {
      collected_.items.push_back(
          item_at(node, join(path, name), name.size(), own.value(), followed_length(folder, name, own.value())));
    }
  }
  for (const auto& [name, info] : sub_folders) {
    if (!collect_sub_folder(folder, node, name, info, join(path, name))) return false;
  }
  return true;
}

void TargetCollector::add_mounted_inside(platform::Folder& folder, std::uint32_t node, const std::string& path,
                                         const std::string& name, const FileMetadata& info) {
  collected_.untouched_reasons.emplace(collected_.items.size(),
                                       mounted_inside_reason(path, folder.filesystem_type_of(name)));
  collected_.items.push_back(item_at(node, path, name.size(), info, 0));
}

// A target listed as it is, never expanded: its kind and length when it exists. A
// text with a NUL names no file (the system would read only its first part): it is
// never looked up.
std::optional<CollectedItem> TargetCollector::described_target(const std::string& target) {
  CollectedItem item;
  item.path = without_trailing_slashes(target);
  if (item.path.find('\0') != std::string::npos) return std::nullopt;
  const auto parent_and_name = split_parent(item.path);
  const std::string& name = parent_and_name.second;
  Result<FileMetadata> info = Status::invalid("not looked up");
  std::unique_ptr<platform::Folder> folder;
  if (name.empty()) {
    info = file_system_.followed_metadata(item.path);
  } else if (auto opened = file_system_.open_folder(parent_and_name.first); opened.is_ok()) {
    folder = std::move(opened).value();
    info = folder->entry_metadata(name);
  }
  if (!info.is_ok()) return std::nullopt;
  item.is_dir = info.value().kind == FileKind::kDirectory;
  item.size_bytes = folder ? followed_length(*folder, name, info.value()) : 0;
  return item;
}

void TargetCollector::collect_refused_target(const std::string& target) {
  std::optional<CollectedItem> item = described_target(target);
  // The text alone is refused: it is reported even though it names nothing.
  if (!item && target.find('\0') != std::string::npos) item = bare_item(target);
  if (item) collected_.items.push_back(std::move(*item));
}

void TargetCollector::add_untouched_target(const std::string& target, std::string reason) {
  std::optional<CollectedItem> item = described_target(target);
  if (!item) item = bare_item(target);
  collected_.untouched_reasons.emplace(collected_.items.size(), std::move(reason));
  collected_.items.push_back(std::move(*item));
}

}  // namespace vorn
