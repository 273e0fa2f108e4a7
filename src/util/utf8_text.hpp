// UTF-8 checks and lossy conversion. Paths on Linux are arbitrary bytes; wherever a
// path crosses into text (JSON, certificates, HTML) the bytes that are not UTF-8 are
// replaced by U+FFFD so the text stays valid.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes with each maximal invalid subsequence replaced by U+FFFD (the W3C/Unicode
// "substitution of maximal subparts" practice).
std::string utf8_lossy(std::string_view bytes);

}  // namespace vorn
