// Public keys of other installations that this one trusts, so one organisation's
// auditors can check certificates from all its machines. One file per key in the
// trusted-keys folder: "<fingerprint>.pem", a "Label: ..." line and the PEM text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/ed25519.hpp"
#include "util/status.hpp"

namespace vorn {

struct TrustedKey {
  std::string label;
  std::string fingerprint;
  Ed25519Key key;
};

// Every readable key file; damaged files are skipped.
std::vector<TrustedKey> load_trusted_keys(const std::filesystem::path& folder);

// Stores a PEM public key under a label (one line of printable text, at most 100
// characters; control characters are dropped). Adding a key again replaces its label.
Result<TrustedKey> add_trusted_key(const std::filesystem::path& folder, std::string_view pem, std::string_view label);

// False when no such key was trusted. Only a 64-digit hex fingerprint names a file.
bool remove_trusted_key(const std::filesystem::path& folder, std::string_view fingerprint);

}  // namespace vorn
