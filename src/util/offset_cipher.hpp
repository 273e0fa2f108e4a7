// A stream cipher read and written at any byte offset (XChaCha20 under a random key
// and nonce drawn when it is made), for scratch files of ours that must not be
// readable on the disk once the process is gone: the key lives only in this object,
// in locked memory where the system allows, and is wiped when it goes. No integrity
// check: what it guards is our own file, read back by our own process.
// Any thread once made; apply() keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

class OffsetCipher {
 public:
  // A fresh key and nonce; nothing when the library cannot start or give random bytes.
  static std::optional<OffsetCipher> create();

  // XORs the key stream at `offset` into `length` bytes of `data`: the same call
  // enciphers and deciphers, and pieces may be applied at any offsets in any order.
  void apply(std::uint64_t offset, char* data, std::size_t length) const;

 private:
  struct Secret;
  struct SecretFree {
    void operator()(Secret* secret) const;
  };
  explicit OffsetCipher(std::unique_ptr<Secret, SecretFree> secret) : secret_(std::move(secret)) {}
  std::unique_ptr<Secret, SecretFree> secret_;
};

}  // namespace vorn
