// The vault log: every event of the vault (a certificate stored, deleted, pruned,
// purged) appended as one line that names the SHA-256 of the line before it, and after
// each append a checkpoint signed with the installation's key (vault_checkpoint.hpp).
// A certificate removed through the program leaves a signed entry; one removed or
// changed by hand, or a log cut or rewritten, shows in verify_vault.
// The log file, "<data>/vault_log.jsonl", is owner-only and only ever appended to.
// Not thread-safe: it belongs to the vault, which the jobs wing calls under its lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "certificate/vault_log_entry.hpp"
#include "util/ed25519.hpp"
#include "util/status.hpp"
#include "util/utc_time.hpp"

namespace vorn {

// What one append added, for whoever passes the vault's history on (the central
// record's outbox): the entries with their exact lines, and the checkpoint signed
// after them (empty when none was written).
struct AppendedVaultEntries {
  std::vector<VaultLogEntry> entries;
  std::vector<std::string> lines;  // each with its '\n'
  std::string checkpoint_text;
  std::string checkpoint_signature;  // raw bytes
  std::string key_fingerprint;       // of the key that signs; empty without one
};

// What the vault holds of its log between appends.
struct VaultLog {
  std::filesystem::path log_file;         // empty: the vault keeps no log
  std::filesystem::path checkpoint_file;  // its signature beside it (checkpoint_signature_file)
  std::uint64_t size = 0;                 // entries
  std::string head = std::string(kGenesisHash);
  // False when, at start, the log disagreed with its checkpoint (cut or rewritten):
  // entries are still appended, but the program never signs a log it has seen
  // tampered with, so the last good checkpoint keeps telling.
  bool may_sign = true;
  // The log ends in a line a crash cut short: the next append ends it first, so the
  // damage stays one line that verification names, not the start of the next entry.
  bool is_last_line_open = false;
  // Called after every durable append, under the vault's lock: it must not fail the
  // append nor wait on the network (a certificate is never held back for either).
  std::function<void(const AppendedVaultEntries&)> on_appended;
};

// One event to append: the rest of the entry (number, time, chain) is the log's.
struct VaultEventRecord {
  VaultEvent event = VaultEvent::kStored;
  std::string certificate_id;
  std::string file_sha256;
  bool is_signed = false;
};

// Start-up: reads where the log stands and whether it agrees with its checkpoint. A
// vault with neither log nor checkpoint (made before the log existed) gets a log that
// begins with a "present" entry for every cert_<id>.json already in `certificate_folder`,
// oldest first, and a checkpoint. A log that is missing while its checkpoint remains is
// not begun again that way: that would cover whatever happened to it.
void open_vault_log(VaultLog& log, const std::filesystem::path& certificate_folder, const Ed25519Key* key,
                    SystemTime now);

// Appends the events as consecutive entries with one write and one flush; ok only when
// they are durable. Then, when the log may be signed and there is a key, writes a
// checkpoint of the new head. A failed checkpoint is not a failed append (the entries
// are there; verification names the stale checkpoint). Nothing to do for no events or
// no log file.
Status append_vault_events(VaultLog& log, const std::vector<VaultEventRecord>& events, const Ed25519Key* key,
                           SystemTime now);

// The event of removing the vault file of `certificate_id` from `certificate_folder`,
// with the file's SHA-256 as it is before the removal; nothing when there is no such
// file to remove (or it cannot be read).
std::optional<VaultEventRecord> removal_event(const std::filesystem::path& certificate_folder,
                                              std::string_view certificate_id, VaultEvent event);

// The SHA-256 (hex) of a file's bytes.
Result<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace vorn
