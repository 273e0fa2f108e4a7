// The file operations the shred engine needs, behind an interface so tests can wrap
// the real file system and inject faults. Failures come back as a Status whose
// message is the system's error text alone ("Permission denied"): the engine puts
// it into fixed sentences the operator reads, and it already knows path and step.
// One FileSystem may be used from several threads; one OpenFile by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/status.hpp"

namespace vorn::platform {

enum class FileKind { kRegular, kDirectory, kSymlink, kOther };

struct FileMetadata {
  FileKind kind = FileKind::kOther;
  std::uint64_t size_bytes = 0;
  std::uint64_t link_count = 0;
};

enum class OpenMode { kRead, kReadWrite, kWrite };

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
  // Makes the written data durable (fsync).
  virtual Status flush() = 0;
  // Starts writing the given range to the device without waiting for it, so a long
  // pass streams to the device instead of piling up until its flush. A hint: it
  // makes nothing durable, and a file system may ignore it.
  virtual Status start_writeback(std::uint64_t /*offset*/, std::uint64_t /*length*/) { return Status::ok(); }
  virtual Result<std::uint64_t> link_count() = 0;
  virtual Status truncate_to_zero() = 0;
  // Whether read_at may run on another thread while this one writes.
  virtual bool allows_concurrent_reads() const { return false; }
  // Asks the kernel to forget its cached pages of this file, so the next reads come
  // from the device rather than from the memory that just wrote them.
  virtual Status drop_cached_pages() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // stat when `follow_links`, lstat otherwise.
  virtual Result<FileMetadata> metadata(const std::string& path, bool follow_links) = 0;
  // Entry names (without "." and "..") in the order the system lists them.
  virtual Result<std::vector<std::string>> list_folder(const std::string& path) = 0;
  // Opens an existing file without creating or truncating it, and never through a
  // link in the last path component.
  virtual Result<std::unique_ptr<OpenFile>> open(const std::string& path, OpenMode mode) = 0;
  // Adds the owner's write permission; never follows a link (a link is left alone).
  virtual Status add_owner_write(const std::string& path) = 0;
  // Renames without replacing an existing entry.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Removes a name (a file or a link, never what a link points to). When the folder
  // holding it refuses with "permission denied", adds u+w to that folder and
  // retries once.
  virtual Status remove_file(const std::string& path) = 0;
  // Removes an empty folder.
  virtual Status remove_folder(const std::string& path) = 0;
};

// The operating system's file system.
FileSystem& system_file_system();

}  // namespace vorn::platform
