// OffsetCipher on libsodium's XChaCha20: the key stream comes in 64-byte blocks
// counted from the nonce, so an offset is a block number and a position within it.
#include "util/offset_cipher.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace vorn {

struct OffsetCipher::Secret {
  unsigned char key[crypto_stream_xchacha20_KEYBYTES];
  unsigned char nonce[crypto_stream_xchacha20_NONCEBYTES];
};

void OffsetCipher::SecretFree::operator()(Secret* secret) const { sodium_free(secret); }  // wipes it first

std::optional<OffsetCipher> OffsetCipher::create() {
  if (sodium_init() < 0) return std::nullopt;
  // Guarded, locked pages: the key is never swapped out to the disk it protects.
  void* place = sodium_malloc(sizeof(Secret));
  if (place == nullptr) return std::nullopt;
  std::unique_ptr<Secret, SecretFree> secret(new (place) Secret);
  crypto_stream_xchacha20_keygen(secret->key);
  randombytes_buf(secret->nonce, sizeof secret->nonce);
  return OffsetCipher(std::move(secret));
}

void OffsetCipher::apply(std::uint64_t offset, char* data, std::size_t length) const {
  constexpr std::size_t kBlock = 64;
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  const std::size_t within = static_cast<std::size_t>(offset % kBlock);
  if (within != 0 && length > 0) {
    // The first, partial block: its whole key stream, of which the tail is used.
    std::array<unsigned char, kBlock> stream{};
    crypto_stream_xchacha20_xor_ic(stream.data(), stream.data(), kBlock, secret_->nonce, offset / kBlock,
                                   secret_->key);
    const std::size_t part = std::min(length, kBlock - within);
    for (std::size_t i = 0; i < part; ++i) bytes[i] ^= stream[within + i];
    sodium_memzero(stream.data(), stream.size());
    bytes += part;
    length -= part;
    offset += part;
  }
  if (length > 0) {
    crypto_stream_xchacha20_xor_ic(bytes, bytes, length, secret_->nonce, offset / kBlock, secret_->key);
  }
}

}  // namespace vorn
