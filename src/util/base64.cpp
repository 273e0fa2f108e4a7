// Base64 through OpenSSL's EVP_EncodeBlock.
#include "util/base64.hpp"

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

}  // namespace vorn
