// The one cryptographically secure random generator (OpenSSL's DRBG, seeded by the
// OS). Used for random passes, random names, identifiers and the request token.
// RandomSource is the seam through which tests hand the engine fixed bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `out` entirely; false when the generator could not deliver (then `out`
  // must not be used as random data).
  virtual bool fill(std::span<std::uint8_t> out) = 0;
};

// The process-wide generator; safe to call from any thread.
RandomSource& system_random();

// `length` characters drawn uniformly from `alphabet` (1..256 distinct characters).
// Empty text when the generator failed.
std::string random_text(RandomSource& random, std::size_t length, std::string_view alphabet);

// `digits` upper-case hexadecimal digits; empty text when the generator failed.
std::string random_upper_hex(RandomSource& random, std::size_t digits);

}  // namespace vorn
