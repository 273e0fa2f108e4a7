// Records of bytes appended one after another and read back by index. Given a folder,
// they go to an unnamed spool file there (platform/spool_file.hpp), so a list of a
// million records holds 12 bytes a record in memory; without one, or once the file
// cannot be written (a full disk), they stay in memory instead: nothing is lost either
// way. The file holds them enciphered under a key only this object knows (the records
// name the job's files, and a deleted file's blocks are not overwritten), so what it
// leaves on the disk cannot be read. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool_file.hpp"
#include "util/offset_cipher.hpp"
#include "util/status.hpp"

namespace vorn {

class RecordSpool {
 public:
  RecordSpool() = default;
  explicit RecordSpool(const std::filesystem::path& folder);
  // A copy is held in memory.
  RecordSpool(const RecordSpool& other);
  RecordSpool& operator=(const RecordSpool& other);
  RecordSpool(RecordSpool&&) noexcept = default;
  RecordSpool& operator=(RecordSpool&&) noexcept = default;

  std::size_t size() const { return offsets_.size(); }
  void push_back(std::string_view record);
  // The record is written anew at the end; the old bytes are no longer read.
  void replace(std::size_t index, std::string_view record);
  // REQUIRES: index < size(). Fails only when the spool file cannot be read.
  Result<std::string> at(std::size_t index) const;
  // Every record goes, and the room they took with them.
  void clear();
  // Whether records so far went to a file (the rest may be in memory).
  bool is_spooled() const { return file_end_ > 0 || is_file_healthy_; }

 private:
  std::uint64_t append(std::string_view record);
  void flush_pending();
  void copy_from_memory(std::uint64_t position, char* out, std::size_t length) const;

  std::optional<platform::SpoolFile> file_;
  std::optional<OffsetCipher> cipher_;  // set whenever file_ is
  bool is_file_healthy_ = false;
  std::uint64_t file_end_ = 0;         // bytes [0, file_end_) are in the file
  std::string pending_;                // the next bytes while the file is healthy
  std::vector<std::string> chunks_;    // the next bytes once there is no file to write
  std::uint64_t end_ = 0;              // the position of the next byte
  // The last bytes read from the file, starting at window_start_.
  mutable std::string window_;
  mutable std::uint64_t window_start_ = 0;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint32_t> lengths_;
};

}  // namespace vorn
