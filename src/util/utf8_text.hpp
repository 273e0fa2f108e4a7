// Text helpers, written once: ASCII case mapping and comparison, strict UTF-8 checks
// and lossy conversion, and Unicode white space. Paths on Linux are arbitrary bytes;
// wherever a path crosses into text (JSON, certificates, HTML) the bytes that are not
// UTF-8 are replaced by U+FFFD so the text stays valid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// ASCII case mapping: other bytes, UTF-8 sequences included, are left as they are.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_lower_alnum(ascii_lower(c)); }

// The pieces of `text` between `separator`s, empty pieces left out ("/a//b/" → a, b).
std::vector<std::string_view> split_skipping_empty(std::string_view text, char separator);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes with each maximal invalid subsequence replaced by U+FFFD (the W3C/Unicode
// "substitution of maximal subparts" practice).
std::string utf8_lossy(std::string_view bytes);

// A path as text that still names exactly its entry: unchanged when it is valid UTF-8;
// otherwise each byte that is not UTF-8 is written \xHH and each backslash \\, so
// the bytes can be read back and no other entry's name (one holding U+FFFD) is meant.
std::string utf8_escaped_path(std::string_view bytes);

// The text without control characters (C0, DEL, C1), direction marks, embeddings,
// overrides and isolates, zero-width characters and bytes that are not UTF-8: what can
// make a short label read as another text.
std::string without_controls_and_direction_marks(std::string_view text);

// Unicode's White_Space property (25 code points, ASCII's six among them).
bool is_unicode_white_space(char32_t c);

// The text without Unicode white space at either end. Only well-formed UTF-8
// sequences count as white space; invalid bytes are kept as they are.
std::string trim_unicode_white_space(std::string_view text);

}  // namespace vorn
