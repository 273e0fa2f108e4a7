// The file operations the shred engine needs, behind an interface so tests can wrap
// the real file system and inject faults. Failures come back as a Status whose
// message is the system's error text alone ("Permission denied"): the engine puts
// it into fixed sentences the operator reads, and it already knows path and step.
//
// Work below a target goes through open folders, one entry name at a time, and no
// link is ever followed there: a rename or a link swapped in by another process while
// a job runs cannot lead an operation outside the folder it was meant for, and trees
// deeper than the system's path limit work as well as shallow ones.
// One FileSystem may be used from several threads; one Folder or OpenFile by one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/status.hpp"

namespace vorn::platform {

enum class FileKind { kRegular, kDirectory, kSymlink, kOther };

// What a name stood for: the same device and inode mean the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileMetadata {
  FileKind kind = FileKind::kOther;
  std::uint64_t size_bytes = 0;
  std::uint64_t link_count = 0;
  FileIdentity identity;
  // Who owns the entry, its permission bits (mode & 07777) and when its content last
  // changed: what tells the user's own old files from other users' or fresh ones.
  std::uint32_t owner = 0;
  std::uint32_t permissions = 0;
  std::int64_t modified_seconds = 0;  // since 1970-01-01 UTC
  // The mount that holds the entry, filled for folders: a bind mount of a folder of the
  // same file system has the same device but a mount of its own. 0 when unknown.
  std::uint64_t mount_id = 0;
};

enum class OpenMode { kRead, kReadWrite, kWrite };

// How the file system that holds a file treats an overwrite of it.
enum class WriteBehaviour {
  kInPlace,        // overwrites land on the blocks that hold the content (ext4, XFS, FAT...)
  kCopyOnWrite,    // overwrites go to new blocks; the old ones are only freed (btrfs, bcachefs, ZFS)
  kLogStructured,  // every write is appended to a log (F2FS, NILFS2)
};

// What an in-place overwrite of an open file will and will not reach.
struct BlockFacts {
  WriteBehaviour behaviour = WriteBehaviour::kInPlace;
  std::string filesystem;           // lower case, as the mount table names it; empty when unknown
  bool is_nocow = false;            // btrfs NOCOW attribute (chattr +C): overwritten in place
  bool has_journalled_data = false;  // ext4 per-file data journalling (chattr +j)
  bool has_shared_blocks = false;   // an extent is shared with another file or a snapshot
  bool has_inline_data = false;     // kept inside the file system's metadata (small btrfs files)
  bool is_in_file_record = false;   // NTFS: the content lies inside the file's MFT record
};

// An open file. Closed when destroyed.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual Status seek(std::uint64_t offset) = 0;
  // One read of at most `out.size()` bytes; 0 at the end of the file.
  virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
  // One read at `offset` that leaves the position of read, write and seek alone.
  virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // Writes every byte or fails.
  virtual Status write_all(std::span<const std::uint8_t> bytes) = 0;
  // Makes the written data durable, with what the file system needs to read it back
  // (fdatasync): a time stamp is no part of an overwrite.
  virtual Status flush() = 0;
  // Starts writing the given range to the device without waiting for it, so a long
  // pass streams to the device instead of piling up until its flush. A hint: it
  // makes nothing durable, and a file system may ignore it.
  virtual Status start_writeback(std::uint64_t /*offset*/, std::uint64_t /*length*/) { return Status::ok(); }
  // The open file's own metadata (fstat): what was really opened.
  virtual Result<FileMetadata> metadata() = 0;
  // What the file system will do with an overwrite of this file. Asks for the extent
  // map only where extents can be shared, so it costs one call elsewhere.
  virtual BlockFacts block_facts() { return {}; }
  virtual Status truncate_to_zero() = 0;
  // Starts reading `length` bytes from `offset` (0: to the end) into the cache without
  // waiting for them, so a later read costs no wait on the device. A hint: a file
  // system may ignore it.
  virtual void start_reading_ahead(std::uint64_t /*offset*/, std::uint64_t /*length*/) {}
  // The names of the file's alternate data streams that every write of this open file
  // also overwrites (Windows: "Zone.Identifier"); none elsewhere.
  virtual std::vector<std::string> alternate_stream_names() const { return {}; }
  // Whether read_at may run on another thread while this one writes.
  virtual bool allows_concurrent_reads() const { return false; }
  // Asks the kernel to forget its cached pages of this file, so the next reads come
  // from the device rather than from the memory that just wrote them.
  virtual Status drop_cached_pages() = 0;
};

// An open folder. Every `name` is one entry of this folder (no '/'); an entry that
// is a link is never followed, except by followed_metadata, which only reads.
class Folder {
 public:
  virtual ~Folder() = default;
  // The folder's own metadata (fstat of the handle).
  virtual Result<FileMetadata> metadata() = 0;
  // lstat of an entry.
  virtual Result<FileMetadata> entry_metadata(const std::string& name) = 0;
  // stat of an entry: what a link leads to, for its length only.
  virtual Result<FileMetadata> followed_metadata(const std::string& name) = 0;
  // The type of the file system of the mount that holds an entry ("ext4", "tmpfs"),
  // for reports; empty when unknown.
  virtual std::string filesystem_type_of(const std::string& /*name*/) { return {}; }
  // Entry names (without "." and ".."), sorted by name.
  virtual Result<std::vector<std::string>> list() = 0;
  // Opens an entry that is a folder; fails for a link.
  virtual Result<std::unique_ptr<Folder>> open_folder(const std::string& name) = 0;
  // Opens an existing file without creating or truncating it; fails for a link.
  virtual Result<std::unique_ptr<OpenFile>> open_file(const std::string& name, OpenMode mode) = 0;
  // Adds the owner's write permission to an entry that lacks it; a link is left alone.
  virtual Status add_owner_write(const std::string& name) = 0;
  // Renames an entry within this folder without replacing an existing entry.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Removes an entry that is not a folder (a file or a link, never what a link points
  // to). When this folder refuses with "permission denied", adds u+w to it and
  // retries once.
  virtual Status remove_file(const std::string& name) = 0;
  // Removes an empty sub-folder.
  virtual Status remove_folder(const std::string& name) = 0;
  // Makes this folder's entries durable as they are now (fsync of the folder): the
  // renames and removals made in it before the call survive a crash or a power cut.
  virtual Status flush() = 0;
  // A handle of its own on this same folder, which stays open when this one closes.
  virtual Result<std::unique_ptr<Folder>> reopen() = 0;
  // Where the file system clears a removed entry in its directory block but never
  // writes a freed block again (ext4), writes the directory blocks of this folder's
  // file system as they are now to the device. Called before a sub-folder is removed,
  // so its freed blocks keep cleared entries rather than the names the device last
  // saw. Does nothing on other file systems.
  virtual Status write_out_removed_entries() { return Status::ok(); }
  // Writes the file system's journal to its home blocks and zeros over it (ext4 only,
  // and only with CAP_SYS_ADMIN): the journal keeps copies of directory blocks that
  // hold earlier names. kUnsupported on other file systems.
  virtual Status erase_journal() { return Status::error(Status::Kind::kUnsupported, "No journal to erase"); }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a folder by its path. Links on the way are followed: the operator named
  // this path, and what the job does below it goes by handle from here.
  virtual Result<std::unique_ptr<Folder>> open_folder(const std::string& path) = 0;
  // stat of a path, following links; used to check that a named folder still is
  // the one that was opened.
  virtual Result<FileMetadata> followed_metadata(const std::string& path) = 0;
};

// The operating system's file system.
FileSystem& system_file_system();

}  // namespace vorn::platform
