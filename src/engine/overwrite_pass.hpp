// What one overwrite pass writes and how it is checked afterwards: buffer filling,
// the write length with slack, and the read-back offsets. Pure functions on
// buffers; the file I/O lives in file_overwrite.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/algorithm_catalogue.hpp"
#include "util/secure_random.hpp"

namespace vorn {

inline constexpr std::size_t kOverwriteChunkBytes = 1 << 20;
inline constexpr std::uint64_t kSlackBlockBytes = 4096;
inline constexpr std::size_t kVerifyBlockBytes = 4096;

// Fills `chunk`, which lies at `file_offset` in the file, with the pass's bytes.
// Patterns run on from the start of the file, so a chunk continues where the one
// before it stopped. False only when a Random pass could not get random bytes.
bool fill_pass_chunk(const OverwritePass& pass, std::uint64_t file_offset, std::span<std::uint8_t> chunk,
                     RandomSource& random);

// The collected size, raised to the next multiple of 4096 when `wipe_slack` is set.
std::uint64_t write_length(std::uint64_t size_bytes, bool wipe_slack);

// Where read-back samples are taken for a write length: 0 alone up to 8,192 bytes,
// else 0, L / 2 and L - 4,096.
std::vector<std::uint64_t> verification_offsets(std::uint64_t write_length);

// Whether `bytes`, read at `file_offset`, hold what the pass wrote there. A Random
// pass cannot be compared and always matches.
bool matches_pass(const OverwritePass& pass, std::uint64_t file_offset, std::span<const std::uint8_t> bytes);

}  // namespace vorn
