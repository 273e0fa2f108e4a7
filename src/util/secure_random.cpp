// OpenSSL-backed random source and uniform text drawing.
#include "util/secure_random.hpp"

#include <openssl/rand.h>

#include <climits>
#include <vector>

namespace vorn {
namespace {

class OpenSslRandom final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t> out) override {
    // RAND_bytes takes an int length: feed large buffers in slices.
    constexpr std::size_t kSlice = 1u << 30;
    for (std::size_t done = 0; done < out.size();) {
      const std::size_t n = std::min(kSlice, out.size() - done);
      if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) return false;
      done += n;
    }
    return true;
  }
};

}  // namespace

RandomSource& system_random() {
  static OpenSslRandom generator;
  return generator;
}

std::string random_text(RandomSource& random, std::size_t length, std::string_view alphabet) {
  if (alphabet.empty() || alphabet.size() > 256) return {};
  // Rejection sampling keeps every character equally likely.
  const unsigned limit = 256 - (256 % alphabet.size());
  std::string text;
  text.reserve(length);
  std::vector<std::uint8_t> pool(length + 16);
  while (text.size() < length) {
    if (!random.fill(pool)) return {};
    for (std::uint8_t byte : pool) {
      if (byte >= limit) continue;
      text.push_back(alphabet[byte % alphabet.size()]);
      if (text.size() == length) break;
    }
  }
  return text;
}

std::string random_upper_hex(RandomSource& random, std::size_t digits) {
  return random_text(random, digits, "0123456789ABCDEF");
}

}  // namespace vorn
