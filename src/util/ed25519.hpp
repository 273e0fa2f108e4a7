// Ed25519 keys and signatures (OpenSSL EVP). Keys travel as PEM text: PKCS#8 for the
// private key, SubjectPublicKeyInfo for the public one, the forms `openssl pkey`
// reads and writes. A key's fingerprint is the SHA-256 of its public key in DER, as
// `openssl pkey -pubin -outform DER | sha256sum` prints it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/status.hpp"

namespace vorn {

class Ed25519Key {
 public:
  // A new key from the system's random source.
  static Result<Ed25519Key> generate();
  // A private key from PKCS#8 PEM text; anything else (a public key, another kind of
  // key, damaged text) is refused.
  static Result<Ed25519Key> from_private_pem(std::string_view pem);
  // A public key only (verifies, cannot sign) from SubjectPublicKeyInfo PEM text.
  static Result<Ed25519Key> from_public_pem(std::string_view pem);

  Ed25519Key(Ed25519Key&&) noexcept;
  Ed25519Key& operator=(Ed25519Key&&) noexcept;
  ~Ed25519Key();

  std::string private_pem() const;  // empty for a public key
  std::string public_pem() const;
  // 64 lower-case hex digits.
  std::string fingerprint() const;

  // The 64 signature bytes over `message`; fails for a public key.
  Result<std::string> sign(std::string_view message) const;
  bool verify(std::string_view message, std::string_view signature) const;

  // The same signature over a message too big to hold: `replay` hands the message to
  // its argument piece by piece, and is called twice (Ed25519 reads the message twice).
  // It fails the signing by returning an error, or when the two readings differ in length.
  using MessagePieces = std::function<void(std::string_view)>;
  using MessageReplay = std::function<Status(const MessagePieces&)>;
  Result<std::string> sign_replayed(const MessageReplay& replay) const;
  // verify() over a message read in pieces, as strict: `replay` is called exactly once,
  // whatever the signature, so a caller reading the message for its own ends reads it
  // once. False as well when the replay fails.
  bool verify_replayed(const MessageReplay& replay, std::string_view signature) const;

 private:
  struct Handle;
  Ed25519Key(std::unique_ptr<Handle> handle, bool has_private);
  std::unique_ptr<Handle> handle_;
  bool has_private_ = false;
};

// 64 lower-case hex digits, the form fingerprint() gives.
bool is_key_fingerprint(std::string_view text);

// "ab12 cd34 ..." : the fingerprint in groups of four digits, for people to compare.
std::string grouped_fingerprint(std::string_view fingerprint);

}  // namespace vorn
