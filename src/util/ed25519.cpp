// Ed25519 through OpenSSL's EVP interface (one-shot signing: Ed25519 hashes the
// message itself). A message read in pieces is signed with libsodium's scalar and point
// operations, the same steps OpenSSL takes, so both give the same signature.
#include "util/ed25519.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sodium.h>

#include <algorithm>

#include "util/sha256.hpp"

namespace vorn {

// Wraps OpenSSL key objects for making, reading, writing and fingerprinting Ed25519 keys, and
// signs or verifies with them. Each factory fills a Handle, which owns the EVP_PKEY and frees it
// on every early return, then passes it to the private constructor with a flag saying whether
// private operations may run. sign() and verify() leave the work to OpenSSL. sign_replayed()
// instead takes the raw seed out of the handle and computes both signature halves itself, reading
// the message once for the nonce and once for the challenge.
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

// Copies the text out, because BIO_get_mem_data only lends a pointer into the BIO's own buffer,
// which goes when the caller's Bio does.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// The BIO reads straight from `text` without copying, so the text must outlive it. The size is
// narrowed to int, which the callers' 64 KiB limit keeps in range.
Bio read_bio(std::string_view text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

}  // namespace

Ed25519Key::Ed25519Key(std::unique_ptr<Handle> handle, bool has_private)
    : handle_(std::move(handle)), has_private_(has_private) {}
// The moves and the destructor are defaulted here, where Handle is complete; the header only
// declares it, and unique_ptr could not delete it there. A moved-from key holds a null handle, so
// it may only be assigned to or destroyed.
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
  // Checked before read_bio, which narrows the size to int.
  if (pem.size() > (1u << 16)) return Status::invalid("the key file is far too large for an Ed25519 key");
  const Bio bio = read_bio(pem);
  auto handle = std::make_unique<Handle>();
  if (bio) handle->key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (handle->key == nullptr) return Status::invalid("the key file holds no readable private key");
  // The PEM reader accepts other kinds of key too, such as RSA, so the type has to be checked
  // after a successful read.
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
  // A small-order or non-canonical point verifies signatures nobody made (the identity
  // point accepts R = identity, S = 0 for any message).
  unsigned char point[32];
  std::size_t point_size = sizeof point;
  if (sodium_init() < 0 || EVP_PKEY_get_raw_public_key(handle->key, point, &point_size) != 1 || point_size != 32 ||
      crypto_core_ed25519_is_valid_point(point) != 1) {
    return Status::invalid("the public key is a weak Ed25519 key (small order or not canonical); it would accept "
                           "signatures nobody made");
  }
  return Ed25519Key(std::move(handle), false);
}

std::string Ed25519Key::private_pem() const {
  if (!has_private_) return {};
  const Bio bio(BIO_new(BIO_s_mem()));
  // No cipher or passphrase is given, so the PEM text holds the private key unencrypted.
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
  // With `der` null, i2d_PUBKEY allocates the buffer itself, and it must be released with
  // OPENSSL_free once hashed.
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
  // Goes in as the room available and comes back as the bytes written.
  std::size_t length = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, handle_->key) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return Status::error(Status::Kind::kIoError, "signing failed");
  }
  signature.resize(length);
  return signature;
}

// Strictly: besides the equation, the key and R must not be of small order and S must
// be below the group order, so no key or signature of a special form is accepted.
bool Ed25519Key::verify(std::string_view message, std::string_view signature) const {
  unsigned char point[32];
  std::size_t point_size = sizeof point;
  if (signature.size() != crypto_sign_BYTES || sodium_init() < 0 ||
      EVP_PKEY_get_raw_public_key(handle_->key, point, &point_size) != 1 || point_size != 32) {
    return false;
  }
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     point) == 0;
}

// Upper-case digits are refused, so an accepted text can be compared byte for byte with
// fingerprint().
bool is_key_fingerprint(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string grouped_fingerprint(std::string_view fingerprint) {
  std::string text;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    // The space goes before digits 4, 8, 12 and so on, so none leads or trails: 64 digits become
    // 16 groups, 79 characters.
    if (i > 0 && i % 4 == 0) text.push_back(' ');
    text.push_back(fingerprint[i]);
  }
  return text;
}

namespace {

// Wiped when it goes, whatever the way out.
template <std::size_t N>
struct SecretBytes {
  unsigned char bytes[N] = {};
  ~SecretBytes() { sodium_memzero(bytes, N); }
};

// SHA-512 of `head` followed by the replayed message; the message's length in `length`.
Status hash_with_message(const unsigned char* head, std::size_t head_size, const Ed25519Key::MessageReplay& replay,
                         unsigned char (&digest)[64], std::uint64_t& length) {
  // The state absorbs the secret prefix on the nonce pass, hence the wipe below. The digest is
  // finished even when the replay fails, so callers must check the returned status before using
  // it.
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, head, head_size);
  length = 0;
  const Status read = replay([&](std::string_view piece) {
    crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    length += piece.size();
  });
  crypto_hash_sha512_final(&state, digest);
  sodium_memzero(&state, sizeof state);
  return read;
}

}  // namespace

Result<std::string> Ed25519Key::sign_replayed(const MessageReplay& replay) const {
  if (!has_private_) return Status::invalid("a public key cannot sign");
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return Status::error(Status::Kind::kIoError, "the signing library could not start");
  SecretBytes<32> seed;
  unsigned char public_key[32];
  std::size_t seed_size = sizeof seed.bytes;
  std::size_t public_size = sizeof public_key;
  if (EVP_PKEY_get_raw_private_key(handle_->key, seed.bytes, &seed_size) != 1 || seed_size != 32 ||
      EVP_PKEY_get_raw_public_key(handle_->key, public_key, &public_size) != 1 || public_size != 32) {
    return Status::error(Status::Kind::kIoError, "the signing key cannot be read");
  }
  // The expanded key: the clamped scalar a, then the prefix that makes the nonce.
  SecretBytes<64> expanded;
  crypto_hash_sha512(expanded.bytes, seed.bytes, 32);
  // Clamping clears the lowest three bits and the top bit and sets the one below it: a first byte
  // of 0xFF becomes 0xF8, a last byte of 0x00 becomes 0x40.
  expanded.bytes[0] &= 248;
  expanded.bytes[31] &= 127;
  expanded.bytes[31] |= 64;

  // r = SHA-512(prefix || M) mod L; R = rB.
  SecretBytes<64> nonce_hash;
  std::uint64_t first_length = 0;
  if (Status read = hash_with_message(expanded.bytes + 32, 32, replay, nonce_hash.bytes, first_length); !read.is_ok()) {
    return read;
  }
  SecretBytes<32> nonce;
  // Brings the 64-byte hash into the range below L that the scalar operations work in.
  crypto_core_ed25519_scalar_reduce(nonce.bytes, nonce_hash.bytes);
  unsigned char signature[64];
  // Writes R into the first half of the signature. The noclamp form is needed because clamping
  // would multiply by a scalar other than r, and S would no longer match R.
  if (crypto_scalarmult_ed25519_base_noclamp(signature, nonce.bytes) != 0) {
    return Status::error(Status::Kind::kIoError, "signing failed");
  }

  // k = SHA-512(R || A || M) mod L; S = r + k·a mod L.
  unsigned char head[64];
  std::copy(signature, signature + 32, head);
  std::copy(public_key, public_key + 32, head + 32);
  unsigned char challenge_hash[64];
  std::uint64_t second_length = 0;
  if (Status read = hash_with_message(head, sizeof head, replay, challenge_hash, second_length); !read.is_ok()) {
    return read;
  }
  // r comes from the first reading and k from the second, so the replay must deliver the same
  // bytes both times. Readings of 5 and 11 bytes end here.
  if (second_length != first_length) {
    return Status::error(Status::Kind::kIoError, "the message changed while it was signed");
  }
  unsigned char challenge[32];
  crypto_core_ed25519_scalar_reduce(challenge, challenge_hash);
  // The reduction takes 64 bytes, little-endian. The clamped scalar fills the low half and the
  // upper half stays zero from the initializer, so the value is unchanged before it is reduced.
  SecretBytes<64> wide_scalar;
  std::copy(expanded.bytes, expanded.bytes + 32, wide_scalar.bytes);
  SecretBytes<32> scalar;
  crypto_core_ed25519_scalar_reduce(scalar.bytes, wide_scalar.bytes);
  SecretBytes<32> product;
  crypto_core_ed25519_scalar_mul(product.bytes, challenge, scalar.bytes);
  // S fills the second half, behind the R already there.
  crypto_core_ed25519_scalar_add(signature + 32, product.bytes, nonce.bytes);
  return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
}

// The checks libsodium's verifier makes, with the message hashed as it is read: S below
// the group order, R and the key neither of small order nor off the prime-order group
// (the key was checked so when it was read), and the encoding of [S]B - [k]A equal to
// R's, so R must be canonical too.
bool Ed25519Key::verify_replayed(const MessageReplay& replay, std::string_view signature) const {
  unsigned char public_key[32];
  std::size_t public_size = sizeof public_key;
  bool is_well_formed = signature.size() == crypto_sign_BYTES && sodium_init() >= 0 &&
                        EVP_PKEY_get_raw_public_key(handle_->key, public_key, &public_size) == 1 &&
                        public_size == 32 && crypto_core_ed25519_is_valid_point(public_key) == 1;
  unsigned char head[64] = {};
  unsigned char s[32] = {};
  if (is_well_formed) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(signature.data());
    std::copy(bytes, bytes + 32, head);
    std::copy(public_key, public_key + 32, head + 32);
    std::copy(bytes + 32, bytes + 64, s);
    // Canonical S: reducing it changes nothing.
    unsigned char wide[64] = {};
    std::copy(s, s + 32, wide);
    unsigned char reduced[32];
    crypto_core_ed25519_scalar_reduce(reduced, wide);
    is_well_formed = sodium_memcmp(reduced, s, 32) == 0 && crypto_core_ed25519_is_valid_point(head) == 1;
  }
  unsigned char challenge_hash[64];
  std::uint64_t length = 0;
  if (!hash_with_message(head, sizeof head, replay, challenge_hash, length).is_ok() || !is_well_formed) return false;
  unsigned char challenge[32];
  crypto_core_ed25519_scalar_reduce(challenge, challenge_hash);
  // libsodium refuses a product that is the identity (a zero scalar); it is written out here.
  unsigned char identity[32] = {1};
  unsigned char s_base[32];
  unsigned char k_key[32];
  if (crypto_scalarmult_ed25519_base_noclamp(s_base, s) != 0) std::copy(identity, identity + 32, s_base);
  if (crypto_scalarmult_ed25519_noclamp(k_key, challenge, public_key) != 0) std::copy(identity, identity + 32, k_key);
  unsigned char check[32];
  if (crypto_core_ed25519_sub(check, s_base, k_key) != 0) return false;
  return crypto_verify_32(check, head) == 0;
}

}  // namespace vorn
