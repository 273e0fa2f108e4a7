// The key stream at an offset is the same however the bytes are cut into pieces, so
// a spool enciphered in one order reads back in any other.
#include "util/offset_cipher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace {

std::string plain_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(OffsetCipher, PiecesAtAnyOffsetMatchTheWholeAndReadBack) {
  const std::optional<OffsetCipher> cipher = OffsetCipher::create();
  ASSERT_TRUE(cipher.has_value());
  const std::string plain = plain_text(1000);
  std::string whole = plain;
  cipher->apply(0, whole.data(), whole.size());
  EXPECT_NE(whole, plain);

  // Cuts inside a 64-byte block, on its edge, one byte long, and spanning blocks.
  const std::vector<std::vector<std::size_t>> cuts = {
      {0, 1000}, {0, 63, 64, 65, 1000}, {0, 1, 2, 3, 130, 999, 1000}, {0, 500, 501, 1000}, {0, 127, 128, 1000}};
  for (const auto& cut : cuts) {
    std::string pieces = plain;
    // Applied last piece first: each piece stands alone.
    for (std::size_t i = cut.size() - 1; i > 0; --i) {
      cipher->apply(cut[i - 1], pieces.data() + cut[i - 1], cut[i] - cut[i - 1]);
    }
    EXPECT_EQ(pieces, whole) << "cut at " << cut[1];
    cipher->apply(0, pieces.data(), pieces.size());
    EXPECT_EQ(pieces, plain);
  }
}

TEST(OffsetCipher, EachCipherHasItsOwnKey) {
  const std::optional<OffsetCipher> first = OffsetCipher::create();
  std::optional<OffsetCipher> second = OffsetCipher::create();
  ASSERT_TRUE(first && second);
  std::string a = plain_text(256);
  std::string b = a;
  first->apply(0, a.data(), a.size());
  second->apply(0, b.data(), b.size());
  EXPECT_NE(a, b);
  // Moved, it keeps its key.
  const OffsetCipher moved = std::move(*second);
  moved.apply(0, b.data(), b.size());
  EXPECT_EQ(b, plain_text(256));
}

}  // namespace
}  // namespace vorn
