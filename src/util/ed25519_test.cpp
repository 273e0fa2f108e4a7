// The signature over a replayed message must be the very signature OpenSSL makes over
// the whole message (Ed25519 is deterministic), whatever the pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/ed25519.hpp"

namespace vorn {
namespace {

// The returned replay keeps a reference to `message`, so the string must outlive it; a temporary
// lasts only to the end of the full expression that makes the call. Each call starts again at
// offset 0, which is what lets sign_replayed read the message twice. `piece` must not be 0, or the
// loop would never advance. The last piece may be shorter, and an empty message calls `take` not
// at all.
Ed25519Key::MessageReplay replay_in_pieces(const std::string& message, std::size_t piece) {
  return [&message, piece](const Ed25519Key::MessagePieces& take) {
    for (std::size_t at = 0; at < message.size(); at += piece) take(std::string_view(message).substr(at, piece));
    return Status::ok();
  };
}

TEST(Ed25519Replayed, GivesOpenSslsSignatureForAnyPieces) {
  const Ed25519Key key = Ed25519Key::generate().value();
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The low byte of i * 131 repeats every 256 bytes; mixing in i >> 9 makes neighbouring 512-byte
  // blocks differ.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 9));
  // The big message is 3,145,745 bytes: 48 pieces of 65,536 and one of 17, then three of 1,000,003
  // and one of 145,736, then a single piece.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 1}, {"a", 1}, {"{\"certificate_id\": \"VS-1\"}", 3}, {big, 65536}, {big, 1000003}, {big, big.size()}};
  for (const auto& [message, piece] : cases) {
    const Result<std::string> whole = key.sign(message);
    const Result<std::string> replayed = key.sign_replayed(replay_in_pieces(message, piece));
    ASSERT_TRUE(whole.is_ok() && replayed.is_ok());
    EXPECT_EQ(replayed.value(), whole.value()) << message.size() << " bytes in pieces of " << piece;
    EXPECT_TRUE(key.verify(message, replayed.value()));
  }
}

TEST(Ed25519Replayed, FailsWhenTheMessageCannotBeReadOrChanges) {
  const Ed25519Key key = Ed25519Key::generate().value();
  const Result<std::string> unreadable =
      key.sign_replayed([](const Ed25519Key::MessagePieces&) { return Status::error(Status::Kind::kIoError, "gone"); });
  EXPECT_FALSE(unreadable.is_ok());

  // The first reading gives 5 bytes and the second 11. Both succeed, so only sign_replayed's
  // comparison of the two lengths can fail this signing.
  int readings = 0;
  const Result<std::string> grown = key.sign_replayed([&readings](const Ed25519Key::MessagePieces& take) {
    take(++readings == 1 ? "short" : "longer text");
    return Status::ok();
  });
  EXPECT_FALSE(grown.is_ok());

  // The missing private key is refused before the replay is called at all.
  const Ed25519Key public_only = Ed25519Key::from_public_pem(key.public_pem()).value();
  EXPECT_FALSE(public_only.sign_replayed(replay_in_pieces("x", 1)).is_ok());
}

// S + L satisfies the equation as S does: only a strict verifier refuses it.
std::string with_s_plus_order(std::string signature) {
  static const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                           0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds the order to S in bytes 32 to 63, least significant byte first: 0xff + 0xed = 0x1ec
  // stores 0xec and carries 1. S is below L and L is below 2^253, so the sum fits in 32 bytes and
  // no carry is left at the end.
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + kOrder[i] + carry;
    signature[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  return signature;
}

TEST(Ed25519Replayed, VerifiesInPiecesExactlyAsTheWholeMessageVerifies) {
  const Ed25519Key key = Ed25519Key::generate().value();
  const Ed25519Key other = Ed25519Key::generate().value();
  std::string big(2 * 1024 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 77) ^ (i >> 7));
  for (const std::string& message : {std::string(), std::string("{\"id\": 1}"), big}) {
    const std::string good = key.sign(message).value();
    std::string flipped_r = good;
    // Bytes 0 to 31 hold R and bytes 32 to 63 hold S, so index 3 damages R alone and index 40
    // below S alone.
    flipped_r[3] ^= 0x10;
    std::string flipped_s = good;
    flipped_s[40] ^= 0x01;
    std::string identity_r = good;  // R the identity point, a small-order point
    std::fill(identity_r.begin(), identity_r.begin() + 32, '\0');
    identity_r[0] = 1;
    std::string changed = message + "x";
    struct Case {
      const char* what;
      // A pointer, because Ed25519Key can be moved but not copied, while the vector copies its
      // cases from the initializer list.
      const Ed25519Key* key;
      std::string message;
      std::string signature;
      bool is_valid;
    };
    const std::vector<Case> cases = {
        {"good", &key, message, good, true},
        {"R changed", &key, message, flipped_r, false},
        {"S changed", &key, message, flipped_s, false},
        {"S not canonical", &key, message, with_s_plus_order(good), false},
        {"R small order", &key, message, identity_r, false},
        {"message changed", &key, changed, good, false},
        {"other key", &other, message, good, false},
        {"short signature", &key, message, good.substr(0, 63), false},
    };
    for (const Case& c : cases) {
      // For the big message, 4096 gives 512 full pieces and one of 5 bytes; 1 << 30 exceeds every
      // message here, so it arrives whole.
      for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 30}) {
        if (piece == 1 && c.message.size() > 100) continue;
        int replays = 0;
        const Ed25519Key::MessageReplay replay = [&](const Ed25519Key::MessagePieces& take) {
          ++replays;
          for (std::size_t at = 0; at < c.message.size(); at += piece) {
            take(std::string_view(c.message).substr(at, piece));
          }
          return Status::ok();
        };
        EXPECT_EQ(c.key->verify_replayed(replay, c.signature), c.is_valid) << c.what << ", " << message.size();
        EXPECT_EQ(c.key->verify(c.message, c.signature), c.is_valid) << c.what << ", whole";
        // Holds for the 63-byte signature too: verify_replayed hashes the message before it
        // returns false for a malformed one.
        EXPECT_EQ(replays, 1) << c.what << ": the message is read once, whatever the signature";
      }
    }
  }
  const Result<std::string> signature = key.sign("text");
  EXPECT_FALSE(key.verify_replayed(
      [](const Ed25519Key::MessagePieces& take) {
        // The whole text is delivered and the signature matches it, so only the error returned
        // afterwards makes the result false.
        take("text");
        return Status::error(Status::Kind::kIoError, "cut short");
      },
      signature.value()));
  // A public key read from PEM checks what the private key signed.
  const Ed25519Key public_only = Ed25519Key::from_public_pem(key.public_pem()).value();
  EXPECT_TRUE(public_only.verify_replayed(replay_in_pieces("text", 2), signature.value()));
}

}  // namespace
}  // namespace vorn
