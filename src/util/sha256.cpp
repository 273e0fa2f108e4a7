// SHA-256 over OpenSSL's EVP interface; the digest method is fetched once.
#include "util/sha256.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace vorn {
namespace {

const EVP_MD* sha256_method() {
  static EVP_MD* method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return method;
}

void check(int ok) {
  // Only a broken OpenSSL installation fails here; a wrong digest would be worse
  // than stopping.
  if (ok != 1) {
    std::fputs("SHA-256 is unavailable\n", stderr);
    std::abort();
  }
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  check(context_->ctx != nullptr && sha256_method() != nullptr ? 1 : 0);
  check(EVP_DigestInit_ex(context_->ctx, sha256_method(), nullptr));
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  check(EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()));
}

void Sha256::update(std::string_view text) {
  check(EVP_DigestUpdate(context_->ctx, text.data(), text.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(context_->ctx, digest.data(), &length));
  check(EVP_DigestInit_ex(context_->ctx, sha256_method(), nullptr));
  return digest;
}

std::string to_lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::string sha256_hex(std::string_view text) {
  Sha256 hash;
  hash.update(text);
  const Sha256Digest digest = hash.finish();
  return to_lower_hex(digest);
}

}  // namespace vorn
