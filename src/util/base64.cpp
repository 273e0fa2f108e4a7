// Base64 through OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock.
#include "util/base64.hpp"
#include "util/utf8_text.hpp"

#include <openssl/evp.h>

#include <climits>

namespace vorn {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  // EVP_EncodeBlock takes an int length: encode in slices that are a multiple of 3.
  constexpr std::size_t kSlice = 3u * (1u << 28);
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = std::min(kSlice, bytes.size() - done);
    const std::size_t start = text.size();
    text.resize(start + 4 * ((n + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + start),
                                        bytes.data() + done, static_cast<int>(n));
    text.resize(start + static_cast<std::size_t>(written));
    done += n;
  }
  return text;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    const bool is_digit = is_ascii_alnum(c) || c == '+' || c == '/' || c == '=';
    if (!is_digit) return std::nullopt;
    compact.push_back(c);
  }
  if (compact.size() % 4 != 0 || compact.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const std::size_t padding = compact.ends_with("==") ? 2 : compact.ends_with('=') ? 1 : 0;
  // '=' only as padding at the very end.
  if (compact.find('=') < compact.size() - padding) return std::nullopt;
  std::string bytes(compact.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(compact.data()),
                                      static_cast<int>(compact.size()));
  if (written < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(written) - padding);
  return bytes;
}

}  // namespace vorn
