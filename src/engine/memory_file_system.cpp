// The in-memory file system: a tree of shared nodes, so an open folder or file keeps
// working after its name is renamed or removed, as a handle does on the disk.
#include "engine/memory_file_system.hpp"

#include <algorithm>
#include <cstring>

#include "util/utf8_text.hpp"

namespace vorn::testing {

using platform::FileKind;
using platform::FileMetadata;
using platform::OpenMode;

struct MemoryFileSystem::Node {
  FileKind kind = FileKind::kRegular;
  std::uint64_t inode = 0;
  std::uint64_t link_count = 1;
  bool owner_write = true;
  bool is_immutable = false;
  std::vector<std::uint8_t> data;                          // a file's content
  std::string link_target;                                 // a link's target
  std::map<std::string, std::shared_ptr<Node>> entries;   // a folder's entries
};

namespace {

constexpr std::uint64_t kDevice = 7;
constexpr int kMaxLinkDepth = 40;

Status not_found() { return Status::error(Status::Kind::kNotFound, "No such file or directory"); }
Status permission_denied() { return Status::error(Status::Kind::kPermissionDenied, "Permission denied"); }
Status not_permitted() { return Status::error(Status::Kind::kPermissionDenied, "Operation not permitted"); }

std::vector<std::string> components(const std::string& path) {
  const std::vector<std::string_view> parts = split_skipping_empty(path, '/');
  return {parts.begin(), parts.end()};
}

std::pair<std::string, std::string> parent_and_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

FileMetadata metadata_of(const MemoryFileSystem::Node& node) {
  FileMetadata info;
  info.kind = node.kind;
  info.size_bytes = node.kind == FileKind::kRegular  ? node.data.size()
                    : node.kind == FileKind::kSymlink ? node.link_target.size()
                                                      : 0;
  info.link_count = node.link_count;
  info.identity = {kDevice, node.inode};
  return info;
}

}  // namespace

class MemoryFileSystem::MemoryFile final : public platform::OpenFile {
 public:
  MemoryFile(MemoryFileSystem& owner, std::shared_ptr<Node> node, OpenMode mode)
      : owner_(owner), node_(std::move(node)), mode_(mode) {}

  Status seek(std::uint64_t offset) override {
    position_ = offset;
    return Status::ok();
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.faults.reads_fail) return Status::io_error("Input/output error");
    auto got = read_locked(position_, out);
    if (got.is_ok()) position_ += got.value();
    return got;
  }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::lock_guard lock(owner_.mutex_);
    return read_locked(offset, out);
  }
  Status write_all(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(owner_.mutex_);
    if (mode_ == OpenMode::kRead) return Status::error(Status::Kind::kPermissionDenied, "Bad file descriptor");
    if (++owner_.writes == owner_.faults.failing_write) return owner_.faults.write_error;
    if (node_->data.size() < position_ + bytes.size()) node_->data.resize(position_ + bytes.size());
    std::copy(bytes.begin(), bytes.end(), node_->data.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += bytes.size();
    return Status::ok();
  }
  Status flush() override {
    std::lock_guard lock(owner_.mutex_);
    if (++owner_.flushes == owner_.faults.failing_flush) return owner_.faults.flush_error;
    return Status::ok();
  }
  Result<FileMetadata> metadata() override {
    std::lock_guard lock(owner_.mutex_);
    return metadata_of(*node_);
  }
  Status truncate_to_zero() override {
    std::lock_guard lock(owner_.mutex_);
    if (mode_ == OpenMode::kRead) return Status::invalid("Invalid argument");
    node_->data.clear();
    return Status::ok();
  }
  Status drop_cached_pages() override { return Status::ok(); }

 private:
  Result<std::size_t> read_locked(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset >= node_->data.size()) return std::size_t{0};
    std::size_t size = std::min<std::size_t>(out.size(), node_->data.size() - offset);
    if (owner_.faults.short_read_bytes > 0) size = std::min(size, owner_.faults.short_read_bytes);
    std::memcpy(out.data(), node_->data.data() + offset, size);
    return size;
  }

  MemoryFileSystem& owner_;
  std::shared_ptr<Node> node_;
  OpenMode mode_;
  std::uint64_t position_ = 0;
};

class MemoryFileSystem::MemoryFolder final : public platform::Folder {
 public:
  MemoryFolder(MemoryFileSystem& owner, std::shared_ptr<Node> node) : owner_(owner), node_(std::move(node)) {}

  Result<FileMetadata> metadata() override {
    std::lock_guard lock(owner_.mutex_);
    return metadata_of(*node_);
  }
  Result<FileMetadata> entry_metadata(const std::string& name) override {
    std::lock_guard lock(owner_.mutex_);
    const auto entry = entry_of(name);
    if (!entry) return not_found();
    return metadata_of(*entry);
  }
  Result<FileMetadata> followed_metadata(const std::string& name) override {
    std::lock_guard lock(owner_.mutex_);
    auto entry = entry_of(name);
    if (entry && entry->kind == FileKind::kSymlink) entry = owner_.find(entry->link_target, true);
    if (!entry) return not_found();
    return metadata_of(*entry);
  }
  Result<std::vector<std::string>> list() override {
    std::lock_guard lock(owner_.mutex_);
    std::vector<std::string> names;
    for (const auto& [name, entry] : node_->entries) names.push_back(name);
    return names;
  }
  Result<std::unique_ptr<platform::Folder>> open_folder(const std::string& name) override {
    std::lock_guard lock(owner_.mutex_);
    const auto entry = entry_of(name);
    if (!entry) return not_found();
    if (entry->kind == FileKind::kSymlink) return Status::io_error("Too many levels of symbolic links");
    if (entry->kind != FileKind::kDirectory) return Status::io_error("Not a directory");
    return std::unique_ptr<platform::Folder>(std::make_unique<MemoryFolder>(owner_, entry));
  }
  Result<std::unique_ptr<platform::OpenFile>> open_file(const std::string& name, OpenMode mode) override {
    std::lock_guard lock(owner_.mutex_);
    const auto entry = entry_of(name);
    if (!entry) return not_found();
    if (entry->kind == FileKind::kSymlink) return Status::io_error("Too many levels of symbolic links");
    if (entry->kind == FileKind::kDirectory) return Status::io_error("Is a directory");
    if (mode != OpenMode::kRead) {
      if (entry->is_immutable) return not_permitted();
      if (!entry->owner_write) return permission_denied();
    }
    return std::unique_ptr<platform::OpenFile>(std::make_unique<MemoryFile>(owner_, entry, mode));
  }
  Status add_owner_write(const std::string& name) override {
    std::lock_guard lock(owner_.mutex_);
    const auto entry = entry_of(name);
    if (!entry) return not_found();
    if (entry->kind == FileKind::kSymlink) return Status::ok();
    if (entry->is_immutable) return not_permitted();
    entry->owner_write = true;
    return Status::ok();
  }
  Status rename(const std::string& from, const std::string& to) override {
    std::lock_guard lock(owner_.mutex_);
    const auto entry = entry_of(from);
    if (!entry) return not_found();
    if (entry->is_immutable || node_->is_immutable) return not_permitted();
    if (!node_->owner_write) return permission_denied();
    if (node_->entries.count(to) != 0) return Status::io_error("File exists");
    node_->entries.erase(from);
    node_->entries.emplace(to, entry);
    return Status::ok();
  }
  Status remove_file(const std::string& name) override {
    std::lock_guard lock(owner_.mutex_);
    const auto entry = entry_of(name);
    if (!entry) return not_found();
    if (entry->kind == FileKind::kDirectory) return Status::io_error("Is a directory");
    if (entry->is_immutable || node_->is_immutable) return not_permitted();
    // As on the disk: a folder that refuses gets u+w once, then the removal is retried.
    node_->owner_write = true;
    node_->entries.erase(name);
    --entry->link_count;
    return Status::ok();
  }
  Status remove_folder(const std::string& name) override {
    std::lock_guard lock(owner_.mutex_);
    const auto entry = entry_of(name);
    if (!entry) return not_found();
    if (entry->kind != FileKind::kDirectory) return Status::io_error("Not a directory");
    if (!entry->entries.empty()) return Status::io_error("Directory not empty");
    if (entry->is_immutable || node_->is_immutable) return not_permitted();
    if (!node_->owner_write) return permission_denied();
    node_->entries.erase(name);
    return Status::ok();
  }
  Status flush() override {
    std::lock_guard lock(owner_.mutex_);
    if (++owner_.folder_flushes == owner_.faults.failing_folder_flush) return owner_.faults.flush_error;
    return Status::ok();
  }
  Result<std::unique_ptr<platform::Folder>> reopen() override {
    return std::unique_ptr<platform::Folder>(std::make_unique<MemoryFolder>(owner_, node_));
  }

 private:
  std::shared_ptr<Node> entry_of(const std::string& name) const {
    const auto found = node_->entries.find(name);
    return found == node_->entries.end() ? nullptr : found->second;
  }

  MemoryFileSystem& owner_;
  std::shared_ptr<Node> node_;
};

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  root_->kind = FileKind::kDirectory;
  root_->inode = 1;
}

MemoryFileSystem::~MemoryFileSystem() = default;

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::find(const std::string& path, bool follow_last) const {
  std::shared_ptr<Node> node = root_;
  std::vector<std::string> left = components(path);
  std::reverse(left.begin(), left.end());
  for (int links = 0; !left.empty();) {
    const std::string name = left.back();
    left.pop_back();
    if (node->kind != FileKind::kDirectory) return nullptr;
    const auto found = node->entries.find(name);
    if (found == node->entries.end()) return nullptr;
    std::shared_ptr<Node> next = found->second;
    if (next->kind == FileKind::kSymlink && (!left.empty() || follow_last)) {
      // Targets are absolute here: start again from the root with the rest behind.
      if (++links > kMaxLinkDepth) return nullptr;
      std::vector<std::string> target = components(next->link_target);
      left.insert(left.end(), target.rbegin(), target.rend());
      node = root_;
      continue;
    }
    node = next;
  }
  return node;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::make_parents(const std::string& path) {
  std::shared_ptr<Node> node = root_;
  for (const std::string& name : components(parent_and_name(path).first)) {
    auto& entry = node->entries[name];
    if (!entry) {
      entry = std::make_shared<Node>();
      entry->kind = FileKind::kDirectory;
      entry->inode = next_inode_++;
    }
    node = entry;
  }
  return node;
}

void MemoryFileSystem::attach(const std::string& path, std::shared_ptr<Node> node) {
  make_parents(path)->entries[parent_and_name(path).second] = std::move(node);
}

void MemoryFileSystem::add_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (find(path, false)) return;
  auto node = std::make_shared<Node>();
  node->kind = FileKind::kDirectory;
  node->inode = next_inode_++;
  attach(path, std::move(node));
}

void MemoryFileSystem::add_file(const std::string& path, const std::string& content) {
  std::lock_guard lock(mutex_);
  auto node = std::make_shared<Node>();
  node->inode = next_inode_++;
  node->data.assign(content.begin(), content.end());
  attach(path, std::move(node));
}

void MemoryFileSystem::add_symlink(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  auto node = std::make_shared<Node>();
  node->kind = FileKind::kSymlink;
  node->inode = next_inode_++;
  node->link_target = target;
  attach(path, std::move(node));
}

void MemoryFileSystem::add_hard_link(const std::string& existing, const std::string& path) {
  std::lock_guard lock(mutex_);
  auto node = find(existing, false);
  if (!node) return;
  ++node->link_count;
  attach(path, std::move(node));
}

void MemoryFileSystem::set_owner_write(const std::string& path, bool allowed) {
  std::lock_guard lock(mutex_);
  if (auto node = find(path, false)) node->owner_write = allowed;
}

void MemoryFileSystem::set_immutable(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto node = find(path, false)) node->is_immutable = true;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return find(path, false) != nullptr;
}

std::optional<std::string> MemoryFileSystem::content(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto node = find(path, false);
  if (!node || node->kind != FileKind::kRegular) return std::nullopt;
  return std::string(node->data.begin(), node->data.end());
}

std::vector<std::string> MemoryFileSystem::names_in(const std::string& folder) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (auto node = find(folder, true)) {
    for (const auto& [name, entry] : node->entries) names.push_back(name);
  }
  return names;
}

bool MemoryFileSystem::has_owner_write(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto node = find(path, false);
  return node && node->owner_write;
}

Result<std::unique_ptr<platform::Folder>> MemoryFileSystem::open_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto node = find(path, true);
  if (!node) return not_found();
  if (node->kind != FileKind::kDirectory) return Status::io_error("Not a directory");
  return std::unique_ptr<platform::Folder>(std::make_unique<MemoryFolder>(*this, std::move(node)));
}

Result<FileMetadata> MemoryFileSystem::followed_metadata(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto node = find(path, true);
  if (!node) return not_found();
  return metadata_of(*node);
}

}  // namespace vorn::testing
