// A file system held in memory, behind the engine's FileSystem interface, for unit
// tests that prove a fault is handled: the Nth write fails, a flush fails, reads come
// back short, or a permission is refused. Permission bits hold for everyone here,
// root included, which the real disk does not give a test run as root.
// Test code only: built into the unit test binary, not the program. All calls take one
// lock, so the engine's reader thread may use it beside the writer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace vorn::testing {

class MemoryFileSystem final : public platform::FileSystem {
 public:
  // What goes wrong, and when. Counts run over every file and start at 1; 0 is never.
  struct Faults {
    int failing_write = 0;
    Status write_error = Status::io_error("No space left on device");
    int failing_flush = 0;
    int failing_folder_flush = 0;  // counts folder flushes alone
    Status flush_error = Status::io_error("Input/output error");
    std::size_t short_read_bytes = 0;  // each read returns at most this many bytes; 0: as asked
    bool reads_fail = false;           // every plain read (not read_at) fails with an I/O error
  };
  Faults faults;
  int writes = 0;   // write_all calls so far
  int flushes = 0;  // flush calls of files so far
  int folder_flushes = 0;

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Building the tree. Paths are absolute; missing parent folders are made.
  void add_folder(const std::string& path);
  void add_file(const std::string& path, const std::string& content);
  void add_symlink(const std::string& path, const std::string& target);
  void add_hard_link(const std::string& existing, const std::string& path);
  // The owner's write permission of a file or folder.
  void set_owner_write(const std::string& path, bool allowed);
  // Nobody may change the entry, root included (chattr +i): no open for writing, no
  // permission change, no rename and no removal of it.
  void set_immutable(const std::string& path);

  // Reading it back, without following links.
  bool exists(const std::string& path) const;
  std::optional<std::string> content(const std::string& path) const;
  std::vector<std::string> names_in(const std::string& folder) const;
  bool has_owner_write(const std::string& path) const;

  Result<std::unique_ptr<platform::Folder>> open_folder(const std::string& path) override;
  Result<platform::FileMetadata> followed_metadata(const std::string& path) override;

  struct Node;

 private:
  class MemoryFolder;
  class MemoryFile;
  std::shared_ptr<Node> find(const std::string& path, bool follow_last) const;  // under mutex_
  std::shared_ptr<Node> make_parents(const std::string& path);                  // under mutex_
  void attach(const std::string& path, std::shared_ptr<Node> node);            // under mutex_

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<Node> root_;
  std::uint64_t next_inode_ = 2;
};

}  // namespace vorn::testing
