// ASCII case mapping and Unicode white space: the helpers every module uses for
// header names, drive letters, file system names and operator texts.
#include "util/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// UTF-8 bytes and the letters around ASCII's are never mapped: "Ä" (C3 84) is not the
// upper case of "ä" (C3 A4) here, although the two differ only in bit 0x20.
TEST(AsciiText, MapsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Ext4-XFS_@[`{\xC3\x84"), "ext4-xfs_@[`{\xC3\x84");
  EXPECT_EQ(ascii_upper("btrfs-@[`{z\xC3\xA4"), "BTRFS-@[`{Z\xC3\xA4");
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Content-Type", "content-type", true},
      {"HOST", "host", true},
      {"host", "hosts", false},
      {"\xC3\xA4", "\xC3\x84", false},
      {"@", "`", false},  // 0x40 and 0x60: not letters
      {"[", "{", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(starts_with_ignoring_ascii_case(c.a + "/rest", c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_FALSE(starts_with_ignoring_ascii_case("C:", "c:\\"));
}

TEST(UnicodeWhiteSpace, TrimsOnlyWellFormedSpacesAtTheEnds) {
  const struct {
    const char* name;
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"ASCII six", " \t\n\v\f\rx\r\n", "x"},
      {"no-break and ideographic", "\xC2\xA0x\xE3\x80\x80", "x"},
      {"medium mathematical space", "\xE2\x81\x9Fx\xE2\x81\x9F", "x"},
      {"next line and line separator", "\xC2\x85x\xE2\x80\xA8", "x"},
      {"inner spaces stay", " a \xC2\xA0 b ", "a \xC2\xA0 b"},
      {"zero width space is not white space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"Mongolian vowel separator is not either", "\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},
      {"an overlong space is no space", "\xC0\xA0x", "\xC0\xA0x"},
      {"a cut-short sequence stays", "x\xE2\x80", "x\xE2\x80"},
      {"a stray continuation byte stays", "\x80 ", "\x80"},
      {"a NUL inside stays", std::string(" a\0b ", 5), std::string("a\0b", 3)},
      {"all white space", "\xE2\x80\x80\t\xE2\x80\xAF", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << c.name;
}

TEST(TextPieces, SplitLeavesOutEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_skipping_empty("/a//b/", '/'), (Pieces{"a", "b"}));
  EXPECT_EQ(split_skipping_empty("36 35 98:0 /mnt  ext4", ' '), (Pieces{"36", "35", "98:0", "/mnt", "ext4"}));
  EXPECT_EQ(split_skipping_empty("only", '/'), (Pieces{"only"}));
  EXPECT_TRUE(split_skipping_empty("///", '/').empty());
  EXPECT_TRUE(split_skipping_empty("", '/').empty());
}


// Reads an escaped path back to its bytes, as a reader of a certificate would.
std::string unescaped(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

TEST(EscapedPath, NamesExactlyTheEntryAndReadsBack) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"/a/plain.txt", "/a/plain.txt"},
      {"/a/back\\slash", "/a/back\\slash"},  // valid text is never rewritten
      {"/a/bad\xff.txt", "/a/bad\\xFF.txt"},
      {"/a/bad\xef\xbf\xbd.txt", "/a/bad\xef\xbf\xbd.txt"},  // a real U+FFFD stays itself
      {"/a/\xc3(\\x", "/a/\\xC3(\\\\x"},                    // a cut sequence, and a backslash beside it
      {"/a/\xed\xa0\x80", "/a/\\xED\\xA0\\x80"},            // a surrogate's bytes
  };
  for (const Case& c : cases) {
    const std::string text = utf8_escaped_path(c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(is_valid_utf8(text));
    if (!is_valid_utf8(c.bytes)) EXPECT_EQ(unescaped(text), c.bytes);
  }
  EXPECT_NE(utf8_escaped_path("bad\xff"), utf8_escaped_path("bad\xef\xbf\xbd"));
}

}  // namespace
}  // namespace vorn
