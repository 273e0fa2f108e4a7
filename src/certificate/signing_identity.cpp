// Loading, or at first start making, the signing key pair.
#include "certificate/signing_identity.hpp"

#include "platform/platform.hpp"

namespace vorn {
namespace {

// Builds the result for each refusal: a null key and a message that names the file. `why` must
// read on after the file name, as in "is damaged (...)".
SigningIdentity refused(const std::filesystem::path& file, const std::string& why) {
  return {nullptr, "Certificates are not being signed: the signing key " + file.string() + " " + why +
                       ". Restore the key file (owner-only, mode 600), or move both key files away to make a new "
                       "signing identity; certificates signed with the old key then no longer verify against it."};
}

// Looks at the entry itself without following a link, so a dangling symbolic link counts as
// existing. A failed lookup does too, since its type is then not not_found; doubt leads to
// refusal, not to a new key.
bool entry_exists(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

SigningIdentity load_signing_identity(const std::filesystem::path& private_key_file,
                                      const std::filesystem::path& public_key_file) {
  const Result<std::string> text = platform::read_private_file(private_key_file);
  if (!text.is_ok()) {
    // A new pair is made only when the read reports not found and no entry of that name exists. A
    // dangling link meets the first condition but not the second, and is refused.
    if (text.status().kind() != Status::Kind::kNotFound || entry_exists(private_key_file)) {
      return refused(private_key_file, "cannot be used (" + text.status().message() + ")");
    }
    if (entry_exists(public_key_file)) return refused(private_key_file, "is missing while its public key remains");
    (void)platform::create_folders(private_key_file.parent_path());
    Result<Ed25519Key> made = Ed25519Key::generate();
    if (!made.is_ok()) return refused(private_key_file, "could not be made (" + made.status().message() + ")");
    // The private key is stored first. If the process stops before the public key is written, the
    // next load derives it again; in the other order a lone public key would remain and be refused
    // above. When this write fails the new key is dropped, so nothing is signed with a key that
    // would be gone after a restart.
    const Status written = platform::replace_file_atomically(private_key_file, made.value().private_pem());
    if (!written.is_ok()) return refused(private_key_file, "could not be written (" + written.message() + ")");
    (void)platform::replace_file_atomically(public_key_file, made.value().public_pem());
    return {std::make_shared<const Ed25519Key>(std::move(made).value()), {}};
  }
  Result<Ed25519Key> key = Ed25519Key::from_private_pem(text.value());
  if (!key.is_ok()) return refused(private_key_file, "is damaged (" + key.status().message() + ")");
  // The public half is derived from the private key: rewrite it when it is missing
  // or does not match.
  const std::string public_pem = key.value().public_pem();
  const Result<std::string> stored = platform::read_whole_file(public_key_file);
  // An unreadable public file is treated like a mismatch. The outcome of the rewrite does not
  // affect loading, because signing needs only the private key.
  if (!stored.is_ok() || stored.value() != public_pem) {
    (void)platform::replace_file_atomically(public_key_file, public_pem);
  }
  return {std::make_shared<const Ed25519Key>(std::move(key).value()), {}};
}

}  // namespace vorn
