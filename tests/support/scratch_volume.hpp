// Test support: a small ext4 volume in an image file, loop-mounted in a folder the
// test created, so tests can shred and wipe free space on a real file system and read
// the raw image afterwards. Needs root; never touches anything outside its folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::testing {

// The standard output of a shell command ("" when it cannot be run).
std::string output_of(const std::string& command);

class ScratchVolume {
 public:
  // Creates <scratch>/volume.img of `megabytes` and mounts it at <scratch>/mnt.
  explicit ScratchVolume(std::uint64_t megabytes);
  ~ScratchVolume();
  ScratchVolume(const ScratchVolume&) = delete;
  ScratchVolume& operator=(const ScratchVolume&) = delete;

  // Empty when the volume is usable; otherwise why it could not be made (for SKIP_OR_FAIL_IN_CI).
  const std::string& unavailable_reason() const { return unavailable_; }
  const std::filesystem::path& mount_point() const { return mount_; }
  const std::filesystem::path& image() const { return image_; }

  // Unmounts (flushing everything to the image) and mounts again; true on success.
  bool unmount();
  bool mount();
  // Whether the raw image holds `needle` anywhere, and how often.
  bool image_contains(const std::string& needle) const { return image_count(needle) > 0; }
  std::size_t image_count(const std::string& needle) const;
  // The numbers of the `block_bytes` blocks of the raw image in which `needle` begins
  // or ends, each once, in order.
  std::vector<std::uint64_t> image_blocks_holding(const std::string& needle, std::uint64_t block_bytes) const;
  // What debugfs answers to `request` about the image, read-only (also while mounted).
  std::string debugfs(const std::string& request) const;

 private:
  std::filesystem::path scratch_, image_, mount_;
  bool mounted_ = false;
  std::string unavailable_;
};

// Runs a shell command quietly; true when it exits 0.
bool run_quietly(const std::string& command);

}  // namespace vorn::testing
