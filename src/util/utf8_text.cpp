// UTF-8 decoding by the well-formed byte ranges of Unicode's Table 3-7, and ASCII
// case mapping.
#include "util/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vorn {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `pos`, or the length of its maximal invalid
// prefix as a negative number (at least -1).
int sequence_length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return 1;
  int length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (pos + i >= s.size()) return -i;
    const std::uint8_t b = byte(pos + i);
    const bool fits = (i == 1) ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!fits) return -i;
  }
  return length;
}

// The code point of the well-formed sequence of `length` bytes at `pos`.
char32_t decode_at(std::string_view s, std::size_t pos, int length) {
  const auto byte = [&](std::size_t i) { return char32_t{static_cast<std::uint8_t>(s[pos + i])}; };
  switch (length) {
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    default: return byte(0);
  }
}

constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string_view> split_skipping_empty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool is_unicode_white_space(char32_t c) {
  return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end();
}

std::string trim_unicode_white_space(std::string_view text) {
  // Walk the code points once, remembering where the non-space run begins and ends.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const int n = sequence_length(text, pos);
    const std::size_t length = static_cast<std::size_t>(n > 0 ? n : -n);
    if (n < 0 || !is_unicode_white_space(decode_at(text, pos, n))) {
      begin = std::min(begin, pos);
      end = pos + length;
    }
    pos += length;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int n = sequence_length(bytes, pos);
    if (n < 0) return false;
    pos += static_cast<std::size_t>(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int n = sequence_length(bytes, pos);
    if (n > 0) {
      text.append(bytes.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      text.append(kReplacement);
      pos += static_cast<std::size_t>(-n);
    }
  }
  return text;
}

std::string utf8_escaped_path(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() + 8);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int n = sequence_length(bytes, pos);
    const std::size_t length = static_cast<std::size_t>(n > 0 ? n : -n);
    if (n > 0) {
      for (char c : bytes.substr(pos, length)) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    } else {
      for (char c : bytes.substr(pos, length)) {
        const auto byte = static_cast<unsigned char>(c);
        text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      }
    }
    pos += length;
  }
  return text;
}

std::string without_controls_and_direction_marks(std::string_view text) {
  const auto is_hidden = [](char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
  };
  std::string kept;
  for (std::size_t pos = 0; pos < text.size();) {
    const int n = sequence_length(text, pos);
    const std::size_t length = static_cast<std::size_t>(n > 0 ? n : -n);
    if (n > 0 && !is_hidden(decode_at(text, pos, n))) kept.append(text.substr(pos, length));
    pos += length;
  }
  return kept;
}

}  // namespace vorn
