// The vault log's signed checkpoint: how many entries the log had and the SHA-256 of
// its last line, signed with the installation's key. Kept as two files so anyone can
// check it with openssl: the checkpoint text (one JSON line, its exact bytes signed)
//
//   {"format":"vorn-vault-checkpoint/1","size":42,"head":"<64 hex>",
//    "time":"2027-01-03T03:55:05Z","key":"<key fingerprint>"}\n
//
// and beside it "<file>.sig", the 64 raw signature bytes (what `openssl pkeyutl
// -verify -rawin -sigfile` reads). Only the latest is kept; a copy held elsewhere is
// what catches a log cut back together with its checkpoint.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/ed25519.hpp"
#include "util/status.hpp"

namespace vorn {

struct VaultCheckpoint {
  std::uint64_t size = 0;  // entries
  std::string head;        // SHA-256 of the last entry's line; 64 zeros for an empty log
  std::string time;
  std::string key_fingerprint;
};

std::string checkpoint_text(const VaultCheckpoint& checkpoint);
// Nothing unless `text` is exactly a checkpoint's canonical text.
std::optional<VaultCheckpoint> parse_checkpoint_text(std::string_view text);

// "<checkpoint_file>.sig"
std::filesystem::path checkpoint_signature_file(const std::filesystem::path& checkpoint_file);

// Signs the checkpoint and replaces both files, each written and flushed under a
// temporary name first and then renamed, the signature last: between the two renames
// (a crash) the pair does not verify, which is what it then says.
Status write_checkpoint(const std::filesystem::path& checkpoint_file, const VaultCheckpoint& checkpoint,
                        const Ed25519Key& key);

// The checkpoint's files as they are.
struct StoredCheckpoint {
  bool is_present = false;  // the checkpoint file is there
  std::string text;
  std::string signature;    // raw bytes; empty when the .sig is missing
  std::optional<VaultCheckpoint> checkpoint;  // when the text is one
};
StoredCheckpoint read_checkpoint(const std::filesystem::path& checkpoint_file);

}  // namespace vorn
