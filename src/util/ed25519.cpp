// Ed25519 through OpenSSL's EVP interface (one-shot signing: Ed25519 hashes the
// message itself).
#include "util/ed25519.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>

#include "util/sha256.hpp"

namespace vorn {

struct Ed25519Key::Handle {
  EVP_PKEY* key = nullptr;
  ~Handle() { EVP_PKEY_free(key); }
};

namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

struct MdContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

Bio read_bio(std::string_view text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

}  // namespace

Ed25519Key::Ed25519Key(std::unique_ptr<Handle> handle, bool has_private)
    : handle_(std::move(handle)), has_private_(has_private) {}
Ed25519Key::Ed25519Key(Ed25519Key&&) noexcept = default;
Ed25519Key& Ed25519Key::operator=(Ed25519Key&&) noexcept = default;
Ed25519Key::~Ed25519Key() = default;

Result<Ed25519Key> Ed25519Key::generate() {
  auto handle = std::make_unique<Handle>();
  handle->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (handle->key == nullptr) return Status::error(Status::Kind::kIoError, "could not make an Ed25519 key");
  return Ed25519Key(std::move(handle), true);
}

Result<Ed25519Key> Ed25519Key::from_private_pem(std::string_view pem) {
  if (pem.size() > (1u << 16)) return Status::invalid("the key file is far too large for an Ed25519 key");
  const Bio bio = read_bio(pem);
  auto handle = std::make_unique<Handle>();
  if (bio) handle->key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (handle->key == nullptr) return Status::invalid("the key file holds no readable private key");
  if (EVP_PKEY_get_id(handle->key) != EVP_PKEY_ED25519) return Status::invalid("the key file holds no Ed25519 key");
  return Ed25519Key(std::move(handle), true);
}

Result<Ed25519Key> Ed25519Key::from_public_pem(std::string_view pem) {
  if (pem.size() > (1u << 16)) return Status::invalid("the text is far too large for an Ed25519 public key");
  const Bio bio = read_bio(pem);
  auto handle = std::make_unique<Handle>();
  if (bio) handle->key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  if (handle->key == nullptr) return Status::invalid("no PEM public key (-----BEGIN PUBLIC KEY-----) could be read");
  if (EVP_PKEY_get_id(handle->key) != EVP_PKEY_ED25519) return Status::invalid("the public key is not an Ed25519 key");
  return Ed25519Key(std::move(handle), false);
}

std::string Ed25519Key::private_pem() const {
  if (!has_private_) return {};
  const Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), handle_->key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  return bio_text(bio.get());
}

std::string Ed25519Key::public_pem() const {
  const Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), handle_->key) != 1) return {};
  return bio_text(bio.get());
}

std::string Ed25519Key::fingerprint() const {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(handle_->key, &der);
  if (length <= 0) return {};
  const std::string digest = sha256_hex(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)));
  OPENSSL_free(der);
  return digest;
}

Result<std::string> Ed25519Key::sign(std::string_view message) const {
  if (!has_private_) return Status::invalid("a public key cannot sign");
  const MdContext context(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, handle_->key) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return Status::error(Status::Kind::kIoError, "signing failed");
  }
  signature.resize(length);
  return signature;
}

bool Ed25519Key::verify(std::string_view message, std::string_view signature) const {
  const MdContext context(EVP_MD_CTX_new());
  return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, handle_->key) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

bool is_key_fingerprint(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string grouped_fingerprint(std::string_view fingerprint) {
  std::string text;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    if (i > 0 && i % 4 == 0) text.push_back(' ');
    text.push_back(fingerprint[i]);
  }
  return text;
}

}  // namespace vorn
