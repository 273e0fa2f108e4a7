// Pass buffers are filled with memset/memcpy, never byte by byte: a gigabyte file
// goes through this a thousand times per pass.
#include "engine/overwrite_pass.hpp"

#include <algorithm>
#include <cstring>

namespace vorn {
namespace {

std::uint8_t constant_byte(const OverwritePass& pass) {
  switch (pass.pass_type) {
    case PassType::One:
      return 0xFF;
    case PassType::Fixed:
      return pass.fixed_byte;
    default:
      return 0x00;
  }
}

}  // namespace

bool fill_pass_chunk(const OverwritePass& pass, std::uint64_t file_offset, std::span<std::uint8_t> chunk,
                     RandomSource& random) {
  if (chunk.empty()) return true;
  if (pass.pass_type == PassType::Random) return random.fill(chunk);
  if (pass.pass_type != PassType::Pattern || pass.pattern.empty()) {
    std::memset(chunk.data(), constant_byte(pass), chunk.size());
    return true;
  }
  // Lay down one period starting at the right phase, then double it in place.
  const std::vector<std::uint8_t>& pattern = pass.pattern;
  const std::size_t period = pattern.size();
  const std::size_t phase = static_cast<std::size_t>(file_offset % period);
  std::size_t filled = 0;
  for (std::size_t k = 0; k < period && filled < chunk.size(); ++k) {
    chunk[filled++] = pattern[(phase + k) % period];
  }
  while (filled < chunk.size()) {
    const std::size_t n = std::min(filled, chunk.size() - filled);
    std::memcpy(chunk.data() + filled, chunk.data(), n);
    filled += n;
  }
  return true;
}

std::uint64_t write_length(std::uint64_t size_bytes, bool wipe_slack) {
  if (!wipe_slack || size_bytes % kSlackBlockBytes == 0) return size_bytes;
  return (size_bytes / kSlackBlockBytes + 1) * kSlackBlockBytes;
}

std::vector<std::uint64_t> verification_offsets(std::uint64_t length) {
  if (length <= 2 * kVerifyBlockBytes) return {0};
  return {0, length / 2, length - kVerifyBlockBytes};
}

bool matches_pass(const OverwritePass& pass, std::uint64_t file_offset, std::span<const std::uint8_t> bytes) {
  switch (pass.pass_type) {
    case PassType::Random:
      return true;
    case PassType::Pattern: {
      const std::vector<std::uint8_t>& pattern = pass.pattern;
      if (pattern.empty()) return true;
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] != pattern[(file_offset + k) % pattern.size()]) return false;
      }
      return true;
    }
    default: {
      const std::uint8_t expected = constant_byte(pass);
      return std::all_of(bytes.begin(), bytes.end(), [expected](std::uint8_t b) { return b == expected; });
    }
  }
}

}  // namespace vorn
