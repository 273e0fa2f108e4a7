// The central record's outbox: one owner-only file per record and receiver in
// "<data>/outbox/", written durably before the vault's append is reported, removed only
// once its receiver confirmed it. A crash between a receiver's confirmation and the
// removal sends the record again; the receivers take a record twice as once (PostgreSQL
// by its key) or, for syslog, the record carries its sequence number.
// Any thread; each file is written once (rename into place) and only removed after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/status.hpp"

namespace vorn {

inline constexpr const char* kPostgresReceiver = "postgresql";
inline constexpr const char* kSyslogReceiver = "syslog";

// One vault-log entry as it leaves the machine, with everything its receiver stores:
// nothing is read from the vault at sending time (the file may be pruned by then).
struct OutboxRecord {
  std::string receiver;
  std::uint64_t sequence = 0;
  std::string installation;   // the machine's name
  std::string log_line;       // the entry's exact line, '\n' included
  std::string certificate_text;       // the stored file's exact bytes; empty for removals
  std::string certificate_signature;  // Base64 text of its .sig; empty when none
  std::string key_fingerprint;
  // From the certificate, for the short syslog message.
  std::string outcome;
  std::uint64_t items = 0;
  std::uint64_t items_failed = 0;
  // The checkpoint signed after the append this entry ended; empty otherwise.
  std::string checkpoint_text;
  std::string checkpoint_signature;  // raw bytes
};

std::string outbox_record_text(const OutboxRecord& record);
std::optional<OutboxRecord> parse_outbox_record(std::string_view text);

// "<receiver>-<sequence, 20 digits>.json": listing order is sending order.
std::string outbox_file_name(const std::string& receiver, std::uint64_t sequence);

// Writes the record's file durably (the folder is made owner-only when missing).
Status write_outbox_record(const std::filesystem::path& outbox_folder, const OutboxRecord& record);

// The files waiting for `receiver`, lowest sequence first, at most `limit`.
struct WaitingRecord {
  std::filesystem::path file;
  std::uint64_t sequence = 0;
};
std::vector<WaitingRecord> list_waiting(const std::filesystem::path& outbox_folder, const std::string& receiver,
                                        std::size_t limit);

// How many records wait for `receiver`.
std::size_t count_waiting(const std::filesystem::path& outbox_folder, const std::string& receiver);

}  // namespace vorn
