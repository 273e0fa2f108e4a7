// Standard Base64 (with padding, no line breaks): data URIs and signatures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <optional>
#include <string_view>

namespace vorn {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// The bytes of standard Base64 text (padding required); white space (line breaks of a
// file) is skipped. Nothing for any other character or a wrong length.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vorn
