// OpenSSL-backed random source and uniform text drawing.
#include "util/secure_random.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace vorn {
namespace {

// Large fills (overwrite passes) are an AES-256-CTR keystream under a fresh key and
// counter block drawn from the DRBG for each fill: the same construction as the DRBG
// itself, without its per-64-KiB bookkeeping, which made random passes cost as much
// CPU time as the writes. Small draws (names, identifiers, tokens) use the DRBG.
constexpr std::size_t kKeystreamFrom = 64 * 1024;

bool drbg_fill(std::span<std::uint8_t> out) {
  // RAND_bytes takes an int length: feed large buffers in slices.
  constexpr std::size_t kSlice = 1u << 30;
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t n = std::min(kSlice, out.size() - done);
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) return false;
    done += n;
  }
  return true;
}

bool keystream_fill(std::span<std::uint8_t> out) {
  std::array<std::uint8_t, 48> seed{};  // key, then the initial counter block
  if (!drbg_fill(seed)) return false;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  bool ok = context != nullptr &&
            EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, seed.data(), seed.data() + 32) == 1;
  OPENSSL_cleanse(seed.data(), seed.size());
  // The keystream is what encrypting zeros yields.
  std::memset(out.data(), 0, out.size());
  constexpr std::size_t kSlice = 1u << 30;
  for (std::size_t done = 0; ok && done < out.size();) {
    const int n = static_cast<int>(std::min(kSlice, out.size() - done));
    int written = 0;
    ok = EVP_EncryptUpdate(context, out.data() + done, &written, out.data() + done, n) == 1 && written == n;
    done += static_cast<std::size_t>(n);
  }
  EVP_CIPHER_CTX_free(context);  // also wipes the key schedule
  return ok;
}

class OpenSslRandom final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t> out) override {
    return out.size() >= kKeystreamFrom ? keystream_fill(out) : drbg_fill(out);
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
