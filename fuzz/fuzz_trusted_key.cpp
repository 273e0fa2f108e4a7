// PEM key text as the operator pastes it (trusted keys) and as the data folder holds it
// (the signing key). Input: a label length byte, the label, then the PEM text.
// Invariants: a key is stored only when it reads as an Ed25519 public key, under its
// fingerprint, with a label of printable text that reads back the same; it can be
// removed again; a private key that loads signs what it then verifies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "certificate/trusted_keys.hpp"
#include "fuzz_support.hpp"
#include "util/ed25519.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t label_length = std::min<std::size_t>(static_cast<unsigned char>(input[0]), size - 1);
  const std::string_view label = input.substr(1, label_length);
  const std::string_view pem = input.substr(1 + label_length);
  const std::filesystem::path folder = vorn::fuzzing::scratch_folder() / "trusted_keys";

  const vorn::Result<vorn::TrustedKey> added = vorn::add_trusted_key(folder, pem, label);
  if (added.is_ok()) {
    const vorn::TrustedKey& key = added.value();
    FUZZ_REQUIRE(vorn::is_key_fingerprint(key.fingerprint));
    FUZZ_REQUIRE(key.fingerprint == key.key.fingerprint());
    FUZZ_REQUIRE(!key.label.empty() && key.label.size() <= 100);
    for (const char c : key.label) FUZZ_REQUIRE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    FUZZ_REQUIRE(vorn::Ed25519Key::from_public_pem(pem).is_ok());
    const std::vector<vorn::TrustedKey> stored = vorn::load_trusted_keys(folder);
    FUZZ_REQUIRE(stored.size() == 1);
    FUZZ_REQUIRE(stored[0].fingerprint == key.fingerprint && stored[0].label == key.label);
    FUZZ_REQUIRE(vorn::remove_trusted_key(folder, key.fingerprint));
  }
  FUZZ_REQUIRE(vorn::load_trusted_keys(folder).empty());

  const vorn::Result<vorn::Ed25519Key> private_key = vorn::Ed25519Key::from_private_pem(pem);
  if (private_key.is_ok()) {
    const vorn::Result<std::string> signature = private_key.value().sign(pem);
    FUZZ_REQUIRE(signature.is_ok() && signature.value().size() == 64);
    FUZZ_REQUIRE(private_key.value().verify(pem, signature.value()));
    const vorn::Result<vorn::Ed25519Key> public_key = vorn::Ed25519Key::from_public_pem(private_key.value().public_pem());
    FUZZ_REQUIRE(public_key.is_ok() && public_key.value().verify(pem, signature.value()));
  }
  return 0;
}
