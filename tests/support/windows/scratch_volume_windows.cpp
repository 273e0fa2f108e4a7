// Test support on Windows: no loop-mounted ext4 volume can be made here, so every
// ScratchVolume says why and the tests that need one skip (SKIP_OR_FAIL_IN_CI).
#include "scratch_volume.hpp"

#include <cstdio>
#include <cstdlib>

namespace vorn::testing {

bool run_quietly(const std::string& command) { return std::system((command + " >NUL 2>&1").c_str()) == 0; }

ScratchVolume::ScratchVolume(std::uint64_t /*megabytes*/) {
  unavailable_ = "needs a loop-mounted ext4 image, which only Linux can make";
}

bool ScratchVolume::mount() { return false; }
bool ScratchVolume::unmount() { return false; }
ScratchVolume::~ScratchVolume() = default;
std::size_t ScratchVolume::image_count(const std::string& /*needle*/) const { return 0; }
std::vector<std::uint64_t> ScratchVolume::image_blocks_holding(const std::string& /*needle*/,
                                                               std::uint64_t /*block_bytes*/) const {
  return {};
}
std::string ScratchVolume::debugfs(const std::string& /*request*/) const { return {}; }

std::string output_of(const std::string& command) {
  std::FILE* pipe = _popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  _pclose(pipe);
  return output;
}

}  // namespace vorn::testing
