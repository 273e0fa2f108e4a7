/*
 * Checks the QR code path from text to matrix to SVG, stage by stage. Symbol sizes and the
 * capacity limit are tested through encode_qr, the exact SVG text through qr_svg on a known
 * matrix, and the whole chain by rendering qr_code_svg and reading the picture back with external
 * tools. The drawing test rebuilds the matrix from the path data, so qr_svg is compared with its
 * own input and not with a stored picture.
 */
#include "certificate/qr_code.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "certificate/document_test_support.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

// Level M, smallest version, automatic segmentation: the side of the symbol (hence the
// picture width) for texts just inside and just beyond the capacity of version 1-M.
TEST(QrCode, PicksTheSmallestVersionAtLevelMWithAlphanumericSegments) {
  struct Case {
    std::string text;
    int modules;  // 21 = version 1, 25 = version 2
    // Four quiet modules on both sides add 8 to the side, and each module is 4 units wide: (21 +
    // 8) * 4 = 116 and (25 + 8) * 4 = 132. At 3 units the pictures would be 87 and 99 wide, below
    // the minimum of 102.
    int width;
  };
  const Case cases[] = {
      // Version 1-M holds 128 data bits (1-L 152, 1-Q 104).
      {"HELLO WORLD 12345678", 21, 116},              // 20 alphanumerics: 123 bits
      {"HELLO WORLD HELLO WORL", 25, 132},            // 22 alphanumerics: 134 bits, too many for 1-M (not for 1-L)
      {"HELLO WORLD 1234567890", 21, 116},            // one alphanumeric segment would need 134 bits, split 123
      {"hello world 1234", 25, 132},                  // 16 bytes: beyond version 1-M even when split
      {"12345678901234567890123456789012", 21, 116},  // 32 digits: 121 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto matrix = encode_qr(c.text);
    ASSERT_TRUE(matrix.has_value());
    EXPECT_EQ(matrix->size, c.modules);
    EXPECT_NE(qr_svg(*matrix).find("width=\"" + std::to_string(c.width) + "\""), std::string::npos);
  }
}

TEST(QrCode, SvgTextHasTheFixedFormAndOneSquarePerDarkModule) {
  const auto matrix = encode_qr("HELLO WORLD 12345678");
  ASSERT_TRUE(matrix.has_value());
  const std::string svg = qr_svg(*matrix);
  const std::string prefix =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><svg class=\"qr-svg\" "
      "xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"116\" height=\"116\" viewBox=\"0 0 116 116\" "
      "shape-rendering=\"crispEdges\"><path d=\"M0 0h116v116H0z\" fill=\"#ffffff\"/><path fill=\"#0f172a\" d=\"";
  ASSERT_EQ(svg.substr(0, prefix.size()), prefix);
  ASSERT_EQ(svg.substr(svg.size() - 9), "\"/></svg>");

  // What lies between the fixed head and the 9-character tail is the path data alone. The two
  // assertions above must pass first, or these offsets would cut at the wrong places.
  const std::string data = svg.substr(prefix.size(), svg.size() - prefix.size() - 9);
  const std::regex piece(R"(M(\d+) (\d+)h4v4h-4z)");
  std::size_t consumed = 0;
  int previous_x = -1, previous_y = -1;
  std::vector<bool> drawn(matrix->dark.size(), false);
  // The regex iterator silently skips text that does not match, so each match must start where the
  // last one ended. Text after the last match is caught by comparing consumed with the length of
  // the data.
  for (auto it = std::sregex_iterator(data.begin(), data.end(), piece); it != std::sregex_iterator(); ++it) {
    ASSERT_EQ(static_cast<std::size_t>(it->position()), consumed) << "text between pieces";
    consumed += static_cast<std::size_t>(it->length());
    const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]);
    ASSERT_EQ(x % 4, 0);
    ASSERT_EQ(y % 4, 0);
    // Undoes the scale and the quiet zone: x = 16 is 16 / 4 - 4 = column 0, and x = 96 is column
    // 20, the last.
    const int column = x / 4 - 4, row = y / 4 - 4;
    ASSERT_TRUE(row >= 0 && row < 21 && column >= 0 && column < 21) << x << " " << y;
    // Strictly increasing positions also rule out a module drawn twice.
    EXPECT_TRUE(y > previous_y || (y == previous_y && x > previous_x)) << "pieces out of row order";
    previous_x = x;
    previous_y = y;
    drawn[static_cast<std::size_t>(row * 21 + column)] = true;
  }
  EXPECT_EQ(consumed, data.size());
  EXPECT_EQ(drawn, matrix->dark);
}

TEST(QrCode, ZbarReadsBackTheEncodedText) {
  const std::string texts[] = {
      "https://www.vorntech.example/software/vornshredder/verify?id=VS-20260305-140709-A1B2C3D4E5F6&seal="
      "3f7a9c0e1b2d4f6a",
      "https://www.vorntech.example/software/vornshredder/verify?id=VS-&lt;x&gt;&amp;&#x27;&seal=0123456789abcdef",
      "https://www.vorntech.example/software/vornshredder/verify?id=VS-Ünïcødé-文件&seal=0123456789abcdef",
  };
  for (const std::string& text : texts) {
    // No result is taken to mean that the tools are absent; a wrong reading fails the comparison
    // below.
    const auto decoded = testing::decode_qr_svg(qr_code_svg(text));
    if (!decoded) SKIP_OR_FAIL_IN_CI() << "rsvg-convert or zbarimg is not installed (packages librsvg2-bin, zbar-tools)";
    EXPECT_EQ(*decoded, text);
  }
}

TEST(QrCode, TextBeyondVersion40GivesThePlaceholder) {
  // Version 40-M holds 2,331 bytes.
  EXPECT_TRUE(encode_qr(std::string(2331, 'a')).has_value());
  // A lower-case letter is outside the QR alphanumeric set, so these texts need byte mode and the
  // limit is counted in bytes.
  EXPECT_FALSE(encode_qr(std::string(2332, 'a')).has_value());
  const std::string svg = qr_code_svg(std::string(5000, 'a'));
  EXPECT_EQ(svg, qr_placeholder_svg());
  EXPECT_NE(svg.find("class=\"qr-svg\""), std::string::npos);
  EXPECT_NE(svg.find("width=\"102\" height=\"102\" viewBox=\"0 0 95 95\""), std::string::npos);
}

}  // namespace
}  // namespace vorn
