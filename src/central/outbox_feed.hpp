// What goes into the outbox: the record of a vault-log entry (with the certificate's
// exact file and signature as the vault holds them now), the entries of the log a
// receiver has not had queued yet, and the mark of how far it has. Any thread, but the
// log must not be appended to meanwhile (the callers hold the jobs wing's lock, or run
// before any job can).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "central/outbox.hpp"
#include "certificate/vault_log.hpp"

namespace vorn {

struct VaultFiles {
  std::filesystem::path certificate_folder;
  std::filesystem::path log_file;
  std::filesystem::path checkpoint_file;
};

// The record of one entry, before its receiver is named. A stored (or already present)
// certificate travels with its file's bytes and signature when the file is still there.
OutboxRecord record_of_entry(const VaultLogEntry& entry, const std::string& line, const std::string& installation,
                             const std::filesystem::path& certificate_folder, const std::string& key_fingerprint);

// The records of the log's entries numbered `first` to `last` as the log holds them
// now; the checkpoint goes with the entry it covers up to. A line that is not an entry
// (a damaged log) is left out: verification names it.
std::vector<OutboxRecord> records_from_log(const VaultFiles& files, const std::string& installation,
                                           std::uint64_t first, std::uint64_t last);

// How many entries the log holds now (its last line's number).
std::uint64_t vault_log_size(const std::filesystem::path& log_file);

// "<outbox>/<receiver>.queued": the entries 1 to N of the log are in the outbox for the
// receiver or were delivered to it. 0 when there is no mark.
std::uint64_t read_queued_mark(const std::filesystem::path& outbox_folder, const std::string& receiver);
Status write_queued_mark(const std::filesystem::path& outbox_folder, const std::string& receiver,
                         std::uint64_t through);

}  // namespace vorn
