// The signature over a replayed message must be the very signature OpenSSL makes over
// the whole message (Ed25519 is deterministic), whatever the pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/ed25519.hpp"

namespace vorn {
namespace {

// Compares piecewise signing with one-shot signing under a freshly generated key, then checks the
// ways it must fail. The helper builds a replay that starts again from the first byte on each
// call, as the two readings require. It holds the message by reference, so the message must
// outlive the replay, and `piece` must be above zero or the loop would not advance.
Ed25519Key::MessageReplay replay_in_pieces(const std::string& message, std::size_t piece) {
  return [&message, piece](const Ed25519Key::MessagePieces& take) {
    for (std::size_t at = 0; at < message.size(); at += piece) take(std::string_view(message).substr(at, piece));
    return Status::ok();
  };
}

TEST(Ed25519Replayed, GivesOpenSslsSignatureForAnyPieces) {
  const Ed25519Key key = Ed25519Key::generate().value();
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The low byte of i * 131 repeats every 256 bytes; mixing in i >> 9 varies the pattern between
  // 512-byte blocks.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 9));
  // The empty message yields no pieces at all, and 65536 leaves a last piece of 17 bytes.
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

  int readings = 0;
  const Result<std::string> grown = key.sign_replayed([&readings](const Ed25519Key::MessagePieces& take) {
    // The counter makes the second reading differ: 5 bytes, then 11.
    take(++readings == 1 ? "short" : "longer text");
    return Status::ok();
  });
  EXPECT_FALSE(grown.is_ok());

  const Ed25519Key public_only = Ed25519Key::from_public_pem(key.public_pem()).value();
  EXPECT_FALSE(public_only.sign_replayed(replay_in_pieces("x", 1)).is_ok());
}

}  // namespace
}  // namespace vorn
