// Loop-mounted ext4 scratch volume for tests.
#include "scratch_volume.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace vorn::testing {

bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

ScratchVolume::ScratchVolume(std::uint64_t megabytes) {
  if (::geteuid() != 0) {
    unavailable_ = "needs root to loop-mount an ext4 image";
    return;
  }
  std::random_device seed;
  scratch_ = std::filesystem::temp_directory_path() / ("vorn-volume-" + std::to_string(seed()));
  image_ = scratch_ / "volume.img";
  mount_ = scratch_ / "mnt";
  std::filesystem::create_directories(mount_);
  const std::string image = "'" + image_.string() + "'";
  if (!run_quietly("truncate -s " + std::to_string(megabytes) + "M " + image) ||
      !run_quietly("mkfs.ext4 -q -F -E nodiscard " + image)) {
    unavailable_ = "mkfs.ext4 failed";
    return;
  }
  if (!mount()) unavailable_ = "loop mount failed (no loop devices in this sandbox?)";
}

bool ScratchVolume::mount() {
  if (!mounted_) mounted_ = run_quietly("mount -o loop '" + image_.string() + "' '" + mount_.string() + "'");
  return mounted_;
}

bool ScratchVolume::unmount() {
  if (!mounted_) return true;
  mounted_ = !run_quietly("umount '" + mount_.string() + "'");
  return !mounted_;
}

ScratchVolume::~ScratchVolume() {
  unmount();
  if (!scratch_.empty() && !mounted_) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

std::size_t ScratchVolume::image_count(const std::string& needle) const {
  std::ifstream in(image_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t count = 0;
  for (std::size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

std::vector<std::uint64_t> ScratchVolume::image_blocks_holding(const std::string& needle,
                                                               std::uint64_t block_bytes) const {
  std::ifstream in(image_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint64_t> blocks;
  for (std::size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1)) {
    for (const std::uint64_t block : {at / block_bytes, (at + needle.size() - 1) / block_bytes}) {
      if (blocks.empty() || blocks.back() < block) blocks.push_back(block);
    }
  }
  return blocks;
}

std::string ScratchVolume::debugfs(const std::string& request) const {
  return output_of("debugfs -c -R '" + request + "' '" + image_.string() + "' 2>/dev/null");
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace vorn::testing
