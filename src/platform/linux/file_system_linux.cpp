// The shred engine's file operations on Linux: *at calls on open folder handles,
// O_NOFOLLOW on every open below a folder, errno turned into a Status carrying
// strerror's text.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/linux/errno_status.hpp"
#include "platform/linux/mount_table.hpp"
#include "platform/platform.hpp"

namespace vorn::platform {
namespace {

Status errno_status(int error) {
  // A link or a file where a folder was expected means the name no longer leads to
  // what was asked for: not found, as far as the caller is concerned.
  // The message is the system's text alone: the engine names path and step itself.
  const bool is_gone = error == ELOOP || error == ENOTDIR;
  return Status::error(is_gone ? Status::Kind::kNotFound : errno_kind(error), std::strerror(error));
}

// The inode flags that make the kernel refuse a change with EPERM whoever asks; the
// system's text alone ("Operation not permitted") does not say why.
std::string flag_cause(int fd, const char* whose) {
  int flags = 0;
  if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return {};
  if ((flags & FS_IMMUTABLE_FL) != 0) {
    return std::string(whose) + " is marked immutable (chattr +i); root can clear that with chattr -i";
  }
  if ((flags & FS_APPEND_FL) != 0) {
    return std::string(whose) + " is marked append-only (chattr +a); root can clear that with chattr -a";
  }
  return {};
}

// EPERM on `name` in the folder `folder`: the system's text with the cause named when an
// inode flag of the entry or of its folder is the reason.
Status not_permitted_status(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::string cause = flag_cause(fd, "the entry");
  if (fd >= 0) ::close(fd);
  if (cause.empty()) cause = flag_cause(folder, "the folder holding it");
  const std::string text = std::strerror(EPERM);
  return Status::error(Status::Kind::kPermissionDenied, cause.empty() ? text : text + ": " + cause);
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

FileMetadata metadata_of(const struct stat& info) {
  return FileMetadata{kind_of(info.st_mode), static_cast<std::uint64_t>(info.st_size),
                      static_cast<std::uint64_t>(info.st_nlink),
                      FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
                      static_cast<std::uint32_t>(info.st_uid), static_cast<std::uint32_t>(info.st_mode & 07777),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec)};
}

// statx rather than stat: the same facts plus the mount that holds the entry, which
// tells a mount inside a folder (a bind mount of the same file system included) from
// an ordinary entry. Its mount is 0 where the kernel does not say (before 5.8).
constexpr unsigned kStatxFields = STATX_BASIC_STATS | STATX_MNT_ID;

FileMetadata metadata_of(const struct statx& info) {
  FileMetadata metadata;
  metadata.kind = kind_of(info.stx_mode);
  metadata.size_bytes = info.stx_size;
  metadata.link_count = info.stx_nlink;
  metadata.identity = FileIdentity{static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                                   info.stx_ino};
  metadata.owner = info.stx_uid;
  metadata.permissions = info.stx_mode & 07777;
  metadata.modified_seconds = info.stx_mtime.tv_sec;
  metadata.mount_id = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
  return metadata;
}

Result<FileMetadata> statx_of(int folder_fd, const char* name, int flags) {
  struct statx info {};
  if (::statx(folder_fd, name, flags | AT_NO_AUTOMOUNT, kStatxFields, &info) != 0) return errno_status(errno);
  return metadata_of(info);
}

Result<FileMetadata> stat_of(int fd) { return statx_of(fd, "", AT_EMPTY_PATH); }

// A name that would step out of the folder is refused before the system sees it.
bool is_entry_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

Status bad_name() { return errno_status(EINVAL); }

// Magic numbers the headers of older systems lack.
constexpr unsigned long kBcachefsMagic = 0xca451a4eUL;
constexpr unsigned long kZfsMagic = 0x2fc12fc1UL;
constexpr unsigned long kF2fsMagic = 0xf2f52010UL;
constexpr unsigned long kNilfsMagic = 0x3434UL;
constexpr unsigned long kXfsMagic = 0x58465342UL;
constexpr unsigned long kOcfs2Magic = 0x7461636fUL;

// Reads the extent map in batches for the two flags that matter: an extent shared
// with another file or a snapshot (reflinks, snapshots, deduplication), and data kept
// inline in the file system's metadata. An error counts as "not known".
void read_extent_flags(int fd, BlockFacts& facts) {
  constexpr std::uint32_t kBatch = 256;
  std::vector<std::uint8_t> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
  std::uint64_t start = 0;
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kBatch;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) return;
    for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) facts.has_shared_blocks = true;
      if ((extent.fe_flags & FIEMAP_EXTENT_DATA_INLINE) != 0) facts.has_inline_data = true;
      if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) return;
      start = extent.fe_logical + extent.fe_length;
    }
  }
}

BlockFacts block_facts_of(int fd) {
  BlockFacts facts;
  struct statfs volume {};
  if (::fstatfs(fd, &volume) != 0) return facts;
  const auto magic = static_cast<unsigned long>(volume.f_type);
  bool can_share = false;
  if (magic == BTRFS_SUPER_MAGIC) {
    facts = {WriteBehaviour::kCopyOnWrite, "btrfs"};
    can_share = true;
  } else if (magic == kBcachefsMagic) {
    facts = {WriteBehaviour::kCopyOnWrite, "bcachefs"};
    can_share = true;
  } else if (magic == kZfsMagic) {
    facts = {WriteBehaviour::kCopyOnWrite, "zfs"};
  } else if (magic == kF2fsMagic) {
    facts = {WriteBehaviour::kLogStructured, "f2fs"};
  } else if (magic == kNilfsMagic) {
    facts = {WriteBehaviour::kLogStructured, "nilfs2"};
  } else if (magic == kXfsMagic || magic == kOcfs2Magic) {
    facts.filesystem = magic == kXfsMagic ? "xfs" : "ocfs2";
    can_share = true;  // reflinked copies
  } else if (magic == EXT4_SUPER_MAGIC) {
    facts.filesystem = "ext4";
  } else if (magic == OVERLAYFS_SUPER_MAGIC) {
    facts.filesystem = "overlay";
  }
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    facts.is_nocow = (flags & FS_NOCOW_FL) != 0;
    facts.has_journalled_data = (flags & FS_JOURNAL_DATA_FL) != 0;
  }
  if (can_share) read_extent_flags(fd, facts);
  return facts;
}

class LinuxOpenFile final : public OpenFile {
 public:
  explicit LinuxOpenFile(int fd) : fd_(fd) {}
  ~LinuxOpenFile() override { ::close(fd_); }
  LinuxOpenFile(const LinuxOpenFile&) = delete;
  LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

  Status seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno_status(errno);
    return Status::ok();
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return errno_status(errno);
    }
  }

  // pread keeps no state in this object: safe beside a writer on the same descriptor.
  bool allows_concurrent_reads() const override { return true; }

  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return errno_status(errno);
    }
  }

  Status write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_status(errno);
      }
      // A zero-byte write would loop forever; the device is full in all but name.
      if (n == 0) return errno_status(ENOSPC);
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return Status::ok();
  }

  Status flush() override {
    if (::fdatasync(fd_) != 0) return errno_status(errno);
    return Status::ok();
  }

  void start_reading_ahead(std::uint64_t offset, std::uint64_t length) override {
    (void)::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
  }

  Status start_writeback(std::uint64_t offset, std::uint64_t length) override {
    if (::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE) != 0) {
      return errno_status(errno);
    }
    return Status::ok();
  }

  Result<FileMetadata> metadata() override { return stat_of(fd_); }

  BlockFacts block_facts() override { return block_facts_of(fd_); }

  Status truncate_to_zero() override {
    if (::ftruncate(fd_, 0) != 0) return errno_status(errno);
    return Status::ok();
  }

  Status drop_cached_pages() override {
    const int error = ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    if (error != 0) return errno_status(error);
    return Status::ok();
  }

 private:
  int fd_;
};

// Opens a folder read-only so it can be listed and have its mode changed; a folder
// whose listing is forbidden is still opened as a path, which the *at calls accept.
int open_folder_at(int at, const char* name, int extra_flags) {
  const int flags = O_DIRECTORY | O_CLOEXEC | extra_flags;
  int fd = ::openat(at, name, O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(at, name, O_PATH | flags);
  return fd;
}

class LinuxFolder final : public Folder {
 public:
  explicit LinuxFolder(int fd) : fd_(fd) {}
  ~LinuxFolder() override { ::close(fd_); }
  LinuxFolder(const LinuxFolder&) = delete;
  LinuxFolder& operator=(const LinuxFolder&) = delete;

  Result<FileMetadata> metadata() override { return stat_of(fd_); }

  std::string filesystem_type_of(const std::string& name) override {
    const Result<FileMetadata> entry = stat_entry(name, AT_SYMLINK_NOFOLLOW);
    if (!entry.is_ok() || entry.value().mount_id == 0) return {};
    const Result<std::string> table = read_whole_file("/proc/self/mountinfo");
    if (!table.is_ok()) return {};
    const std::uint64_t mount_id = entry.value().mount_id;
    for (const MountRecord& mount : parse_mountinfo(table.value())) {
      if (static_cast<std::uint64_t>(mount.mount_id) == mount_id) return mount.fs_type;
    }
    return {};
  }

  Result<FileMetadata> entry_metadata(const std::string& name) override { return stat_entry(name, AT_SYMLINK_NOFOLLOW); }

  Result<FileMetadata> followed_metadata(const std::string& name) override { return stat_entry(name, 0); }

  Result<std::vector<std::string>> list() override {
    // A descriptor of its own: readdir moves the offset, which dup would share.
    const int listing_fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return errno_status(errno);
    DIR* folder = ::fdopendir(listing_fd);
    if (folder == nullptr) {
      const int error = errno;
      ::close(listing_fd);
      return errno_status(error);
    }
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (entry == nullptr) break;
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0) return errno_status(error);
    // readdir order is the file system's hash order; name order makes the processing
    // order, and so the certificate, the same on every run.
    std::sort(names.begin(), names.end());
    return names;
  }

  Result<std::unique_ptr<Folder>> open_folder(const std::string& name) override {
    if (!is_entry_name(name)) return bad_name();
    const int fd = open_folder_at(fd_, name.c_str(), O_NOFOLLOW);
    if (fd < 0) return errno_status(errno);
    return std::unique_ptr<Folder>(std::make_unique<LinuxFolder>(fd));
  }

  Result<std::unique_ptr<OpenFile>> open_file(const std::string& name, OpenMode mode) override {
    if (!is_entry_name(name)) return bad_name();
    const int access = mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
    // O_NONBLOCK keeps a FIFO among the items from hanging the job; regular files
    // ignore it. O_NOCTTY: a terminal device must never become ours.
    const int fd = ::openat(fd_, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EPERM) return not_permitted_status(fd_, name);
    if (fd < 0) return errno_status(errno);
    return std::unique_ptr<OpenFile>(std::make_unique<LinuxOpenFile>(fd));
  }

  Status add_owner_write(const std::string& name) override {
    if (!is_entry_name(name)) return bad_name();
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno_status(errno);
    // Nothing to change saves a write of the inode, and the syscalls glibc makes to
    // change a mode without following a link.
    if (S_ISLNK(info.st_mode) || (info.st_mode & S_IWUSR) != 0) return Status::ok();
    if (::fchmodat(fd_, name.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno_status(errno);
    }
    return Status::ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (!is_entry_name(from) || !is_entry_name(to)) return bad_name();
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) return Status::ok();
    if (errno == EPERM) return not_permitted_status(fd_, from);
    if (errno != EINVAL && errno != ENOSYS) return errno_status(errno);
    // File systems without RENAME_NOREPLACE: check, then rename.
    struct stat info {};
    if (::fstatat(fd_, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return errno_status(EEXIST);
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) return errno_status(errno);
    return Status::ok();
  }

  Status remove_file(const std::string& name) override {
    if (!is_entry_name(name)) return bad_name();
    if (::unlinkat(fd_, name.c_str(), 0) == 0) return Status::ok();
    const int first_error = errno;
    if (first_error == EPERM) return not_permitted_status(fd_, name);
    if (first_error != EACCES) return errno_status(first_error);
    // A read-only folder refuses the unlink; the owner may lift that.
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || ::fchmod(fd_, (info.st_mode & 07777) | S_IWUSR) != 0) {
      return errno_status(first_error);
    }
    if (::unlinkat(fd_, name.c_str(), 0) == 0) return Status::ok();
    return errno_status(errno);
  }

  Status remove_folder(const std::string& name) override {
    if (!is_entry_name(name)) return bad_name();
    if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) != 0) {
      return errno == EPERM ? not_permitted_status(fd_, name) : errno_status(errno);
    }
    return Status::ok();
  }

  Status flush() override {
    if (::fsync(fd_) == 0) return Status::ok();
    if (errno != EBADF) return errno_status(errno);
    // A folder whose listing is forbidden is open as a path only, which takes no
    // fsync; sync writes out every file system and waits for it.
    ::sync();
    return Status::ok();
  }

  Result<std::unique_ptr<Folder>> reopen() override {
    const int fd = open_folder_at(fd_, ".", 0);
    if (fd < 0) return errno_status(errno);
    return std::unique_ptr<Folder>(std::make_unique<LinuxFolder>(fd));
  }

  // ext4 clears a removed entry in the cached block, but removing a folder revokes its
  // blocks, so their dirty copies are never written home: the device would keep each
  // block as last written, names and all. syncfs commits the journal and writes the
  // block device's dirty buffers, these among them.
  Status write_out_removed_entries() override {
    if (!is_ext4()) return Status::ok();
    if (::syncfs(fd_) != 0) return errno_status(errno);
    return Status::ok();
  }

  // EXT4_IOC_CHECKPOINT (Linux 5.14) with its zero-out flag: checkpoints every
  // transaction, then writes zeros over the whole journal. The uapi header that names
  // it is not shipped everywhere, hence the numbers. Checked by file system first: the
  // same ioctl number may mean something else elsewhere.
  Status erase_journal() override {
    if (!is_ext4()) return Status::error(Status::Kind::kUnsupported, "Not an ext4 file system");
    constexpr unsigned long kExt4CheckpointRequest = _IOW('f', 43, std::uint32_t);
    std::uint32_t zero_out = 0x2;
    if (::ioctl(fd_, kExt4CheckpointRequest, &zero_out) != 0) return errno_status(errno);
    return Status::ok();
  }

 private:
  bool is_ext4() const {
    struct statfs info {};
    return ::fstatfs(fd_, &info) == 0 && info.f_type == EXT4_SUPER_MAGIC;
  }

  Result<FileMetadata> stat_entry(const std::string& name, int flags) {
    if (!is_entry_name(name)) return bad_name();
    return statx_of(fd_, name.c_str(), flags);
  }

  int fd_;
};

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

constexpr int kMostLinksFollowed = 40;  // as the kernel's own limit (ELOOP)

// Opens the folder a path names one component at a time, following a symbolic link
// only when root or the running user owns it. A link that another user placed in a
// shared folder (a world-writable trash, /tmp) would otherwise send the job to a
// folder nobody chose: the kernel's protected-symlinks rule, applied to every
// component. Each link is read through the handle it was checked with.
Result<int> open_folder_by_trusted_path(const std::string& path) {
  Descriptor current(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return errno_status(errno);
  std::vector<std::string> pending;  // components still to walk, last first
  const auto push_components = [&pending](std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t slash = std::min(text.find('/', start), text.size());
      if (slash > start) parts.emplace_back(text.substr(start, slash - start));
      start = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push_components(path);
  std::string walked = path.starts_with('/') ? "" : ".";
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    Descriptor next(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return errno_status(errno);
    struct stat info {};
    if (::fstatat(next.get(), "", &info, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) return errno_status(errno);
    const std::string here = walked + "/" + name;
    if (S_ISLNK(info.st_mode)) {
      if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        return Status::error(Status::Kind::kPermissionDenied,
                             "it passes through a symbolic link that belongs to another user (uid " +
                                 std::to_string(info.st_uid) + "): " + here);
      }
      if (++links > kMostLinksFollowed) return errno_status(ELOOP);
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlinkat(next.get(), "", target.data(), target.size());
      if (length < 0) return errno_status(errno);
      target.resize(static_cast<std::size_t>(length));
      if (target.starts_with('/')) {
        current.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (current.get() < 0) return errno_status(errno);
        walked.clear();
      }
      push_components(target);
      continue;
    }
    if (!S_ISDIR(info.st_mode)) return errno_status(ENOTDIR);
    current.reset(next.release());
    walked = name == ".." ? walked.substr(0, walked.rfind('/')) : here;
  }
  const int fd = open_folder_at(current.get(), ".", 0);
  if (fd < 0) return errno_status(errno);
  return fd;
}

class LinuxFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<Folder>> open_folder(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) return bad_name();
    const Result<int> fd = open_folder_by_trusted_path(path);
    if (!fd.is_ok()) return fd.status();
    return std::unique_ptr<Folder>(std::make_unique<LinuxFolder>(fd.value()));
  }

  Result<FileMetadata> followed_metadata(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) return bad_name();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno_status(errno);
    return metadata_of(info);
  }
};

}  // namespace

FileSystem& system_file_system() {
  static LinuxFileSystem file_system;
  return file_system;
}

}  // namespace vorn::platform
