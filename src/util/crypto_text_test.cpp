// Checks of the small crypto and text helpers against known answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <optional>

#include "util/base64.hpp"
#include "util/secure_random.hpp"
#include "util/sha256.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

TEST(Sha256, MatchesPublishedVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Fed in pieces and reused after finish().
  Sha256 hash;
  hash.update("ab");
  hash.update("c");
  EXPECT_EQ(to_lower_hex(hash.finish()), sha256_hex("abc"));
  hash.update("");
  EXPECT_EQ(to_lower_hex(hash.finish()), sha256_hex(""));
}

TEST(Base64, EncodesWithPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(std::string_view(in)), out) << in;
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Base64, DecodesOnlyWellFormedText) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {{"", std::string()},
               {"Zg==", std::string("f")},
               {"Zm9v\n", std::string("foo")},          // a file's line break
               {"Zm9v YmFy", std::string("foobar")},   // white space between groups
               {"//4A", std::string("\xff\xfe\x00", 3)},
               {"Zg=", std::nullopt},                  // wrong length
               {"Z===", std::nullopt},                 // too much padding
               {"Zg==Zg==", std::nullopt},             // padding inside
               {"Zm9-", std::nullopt},                 // URL-safe alphabet
               {"Zm9v!!==", std::nullopt}};  // outside the alphabet
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
  const std::string all = [] {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
  }();
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

TEST(SecureRandom, DrawsOnlyFromTheAlphabet) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz_";
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string text = random_text(system_random(), 29, alphabet);
    ASSERT_EQ(text.size(), 29u);
    for (char c : text) {
      ASSERT_NE(alphabet.find(c), std::string::npos) << text;
      seen.insert(c);
    }
  }
  EXPECT_EQ(seen.size(), alphabet.size());  // 5,800 draws reach every character
  const std::string hex = random_upper_hex(system_random(), 12);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(random_upper_hex(system_random(), 12), random_upper_hex(system_random(), 12));
}

// A pass-sized fill: fresh each time, and every byte value about equally often (a
// stuck, repeating or zero keystream fails this).
TEST(SecureRandom, LargeFillsAreFreshAndEvenlySpread) {
  std::vector<std::uint8_t> first(1 << 20, 0xAA), second(1 << 20, 0xAA);
  ASSERT_TRUE(system_random().fill(first));
  ASSERT_TRUE(system_random().fill(second));
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::equal(first.begin(), first.begin() + 4096, first.begin() + 4096)) << "no repeat inside a fill";
  std::array<std::size_t, 256> counts{};
  for (const std::uint8_t byte : first) ++counts[byte];
  double chi_square = 0;
  const double expected = first.size() / 256.0;
  for (const std::size_t count : counts) chi_square += (count - expected) * (count - expected) / expected;
  // 255 degrees of freedom: above 400 happens by chance far less than once in a million.
  EXPECT_LT(chi_square, 400.0);
}

TEST(SecureRandom, ReportsAFailingGenerator) {
  struct Broken : RandomSource {
    bool fill(std::span<std::uint8_t>) override { return false; }
  } broken;
  EXPECT_EQ(random_text(broken, 29, "ab"), "");
}

TEST(Utf8Text, ValidatesAndReplacesMaximalSubparts) {
  const struct {
    std::string in;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain.txt", true, "plain.txt"},
      {"caf\xC3\xA9", true, "caf\xC3\xA9"},
      {"\xF0\x9F\x94\x92", true, "\xF0\x9F\x94\x92"},               // U+1F512
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},                      // stray byte
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong slash
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", false, "\xEF\xBF\xBD"},                            // cut short: one maximal subpart
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {std::string("nul\0x", 5), true, std::string("nul\0x", 5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.in)));
  }
}

}  // namespace
}  // namespace vorn
