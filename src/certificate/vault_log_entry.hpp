// One line of the vault log, in its one canonical byte form:
//
//   {"seq":1,"time":"2027-01-03T03:55:05Z","event":"stored","certificate_id":"<id>",
//    "file_sha256":"<64 hex>","signed":true,"prev":"<64 hex>"}\n
//
// (one line, members in this order, no spaces, ending in one '\n'). "prev" is the
// SHA-256 of the previous line's exact bytes, its '\n' included, so `sed -n 8p log |
// sha256sum` gives entry 9's "prev"; the first entry's is 64 zeros. Every value is
// ASCII that needs no escaping, so the line written and the line read are the same
// bytes. Pure text work: no files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class VaultEvent {
  kPresent,  // already in the vault when the log began (a vault older than its log)
  kStored,
  kDeleted,  // by the operator
  kPruned,   // by the retention policy
  kPurged,   // the whole vault wiped
};

std::string_view vault_event_name(VaultEvent event);
// Whether the event took the certificate's file away.
bool is_removal(VaultEvent event);

inline constexpr std::string_view kGenesisHash = "0000000000000000000000000000000000000000000000000000000000000000";

struct VaultLogEntry {
  std::uint64_t sequence = 0;  // from 1
  std::string time;            // "2027-01-03T03:55:05Z"
  VaultEvent event = VaultEvent::kStored;
  std::string certificate_id;  // its file is cert_<id>.json
  std::string file_sha256;     // of the file stored, or of the file removed as it was just before
  bool is_signed = false;      // a .sig stood beside the file
  std::string previous_sha256;
};

// The entry's canonical line, '\n' included. REQUIRES: a valid certificate id, hex digests.
std::string vault_log_line(const VaultLogEntry& entry);

// The entry a line holds (its '\n' included or not), or nothing when the line is not
// exactly the canonical form of an entry: a line edited by hand with a space added or
// members swapped is not an entry, even when a JSON reader would take it.
std::optional<VaultLogEntry> parse_vault_log_line(std::string_view line);

// The log's lines, each with its '\n'. A last line without one (a write cut short) is
// returned as it is.
std::vector<std::string_view> split_log_lines(std::string_view text);

// 64 lower-case hex digits.
bool is_sha256_hex(std::string_view text);

}  // namespace vorn
