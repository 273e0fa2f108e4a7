// This installation's signing identity: an Ed25519 key pair in the data folder, made
// at first start. The private key file is owner-only and written atomically; the
// public key beside it is what an organisation publishes. A key file that is
// damaged, belongs to someone else, is open to other users or went missing while
// its public key remains is refused with a message and never replaced: a new
// identity would silently orphan every certificate signed so far.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "util/ed25519.hpp"

namespace vorn {

struct SigningIdentity {
  std::shared_ptr<const Ed25519Key> key;  // null when refused
  std::string problem;                    // why there is no key, for the operator
};

SigningIdentity load_signing_identity(const std::filesystem::path& private_key_file,
                                      const std::filesystem::path& public_key_file);

}  // namespace vorn
