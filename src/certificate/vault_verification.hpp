// Whether the vault is complete: the log's chain unbroken, its latest checkpoint signed
// by this installation and matching the log, every certificate the log says is there
// present, unchanged and correctly signed, and no certificate file the log does not
// know. Reads files only; callers that share the vault call it under the jobs wing's
// lock so no append lands mid-walk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/ed25519.hpp"

namespace vorn {

struct VaultPlaces {
  std::filesystem::path certificate_folder;
  std::filesystem::path log_file;
  std::filesystem::path checkpoint_file;
};

// One thing that keeps the vault from being complete, in plain words.
struct VaultGap {
  std::string subject;  // "log", "checkpoint", "signatures" or a file name ("cert_X.json")
  std::string problem;  // "changed since it was stored (entry 7)"
  std::string text() const { return subject + ": " + problem; }
};

struct VaultVerification {
  bool is_complete = false;  // no gaps
  std::uint64_t log_entries = 0;
  std::string log_head;          // SHA-256 of the last line as read
  std::uint64_t certificates = 0;  // the log's certificates that should be in the folder
  bool has_checkpoint = false;
  std::uint64_t checkpoint_size = 0;
  std::string checkpoint_head;
  std::vector<VaultGap> gaps;  // the log's first, then the checkpoint's, then files by name
};

// `key` is this installation's signing key: it checks the checkpoint and the
// certificates' signatures (null: both are named as unchecked gaps).
VaultVerification verify_vault(const VaultPlaces& places, const Ed25519Key* key);

}  // namespace vorn
