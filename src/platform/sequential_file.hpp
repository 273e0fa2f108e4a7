// A file written front to back (the free-space job's part files), made and removed
// in a folder held by its handle. Every failure names the path and the operation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "util/status.hpp"

namespace vorn::platform {

class SequentialFile {
 public:
  SequentialFile(SequentialFile&& other) noexcept;
  SequentialFile& operator=(SequentialFile&& other) noexcept;
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;
  ~SequentialFile();

  // Writes all of `bytes`, continuing after interrupted or short writes, and starts
  // writing them to the device without waiting for it.
  Status write_all(std::span<const std::uint8_t> bytes);
  // Flushes the file's data to the device.
  Status sync();
  void close();

 private:
  friend class HeldFolder;
  SequentialFile(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_ = -1;
  std::filesystem::path path_;
  std::uint64_t written_ = 0;
};

// A folder opened once and then used by its handle: what is made and removed in it
// stays in that folder, even when another volume is mounted over its path or the path
// is moved to another folder meanwhile.
class HeldFolder {
 public:
  // Opens an existing folder; a link in its place is not followed.
  static Result<HeldFolder> open(const std::filesystem::path& path);

  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();

  // A new file `name` for writing; fails when the name is taken.
  Result<SequentialFile> create_file(const std::string& name) const;
  Status remove_file(const std::string& name) const;
  // The folder's file system allocates in units of this many bytes; 0 when unknown.
  std::uint64_t block_bytes() const;
  // "<device number>#<file system id>#<mount number>" of the mount the handle is on, the
  // form a volume's listed identity takes; nothing when the kernel does not say.
  std::optional<std::string> volume_identity() const;
  // Asks the folder's file system to discard its free blocks; the bytes it discarded,
  // or nothing when the system does not say how many (Windows' re-trim).
  Result<std::optional<std::uint64_t>> discard_free_blocks() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  HeldFolder(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_ = -1;
  std::filesystem::path path_;
};

}  // namespace vorn::platform
