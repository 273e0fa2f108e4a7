// Records of vault-log entries, from an append or from the log itself.
#include "central/outbox_feed.hpp"

#include <charconv>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/vault_checkpoint.hpp"
#include "platform/platform.hpp"

namespace vorn {
namespace {

// Builds outbox records from vault-log entries and keeps one mark file per receiver for how far
// the log has been queued. A range of the log is walked line by line, and each valid entry is
// completed with its certificate and signature from the vault's folder. The records come back
// without a receiver; the caller must set it before writing them, since it is part of the file
// name. Marks and log size count the same line numbers, so a mark of 5 and a size of 8 leave
// entries 6 to 8 to queue.
std::filesystem::path mark_file(const std::filesystem::path& outbox_folder, const std::string& receiver) {
  return outbox_folder / (receiver + ".queued");
}

}  // namespace

OutboxRecord record_of_entry(const VaultLogEntry& entry, const std::string& line, const std::string& installation,
                             const std::filesystem::path& certificate_folder, const std::string& key_fingerprint) {
  OutboxRecord record;
  record.sequence = entry.sequence;
  record.installation = installation;
  record.log_line = line;
  record.key_fingerprint = key_fingerprint;
  // Other events carry no certificate, so those fields stay empty and the counts 0.
  if (entry.event != VaultEvent::kStored && entry.event != VaultEvent::kPresent) return record;
  const std::string name = certificate_file_name(entry.certificate_id);
  if (Result<std::string> text = platform::read_whole_file(certificate_folder / name); text.is_ok()) {
    record.certificate_text = std::move(text).value();
    // The bytes are kept even when they do not parse; only the outcome and the counts then stay at
    // their defaults.
    if (Result<SanitizationCertificate> read = read_certificate_text(record.certificate_text); read.is_ok()) {
      record.outcome = read.value().sanitization_status;
      record.items = read.value().total_items;
      record.items_failed = read.value().failed_items;
    }
  }
  if (entry.is_signed) {
    // A signature that cannot be read leaves its field empty and does not hold the record back.
    if (Result<std::string> signature = platform::read_whole_file(certificate_folder / signature_file_name(name));
        signature.is_ok()) {
      record.certificate_signature = std::move(signature).value();
    }
  }
  return record;
}

std::vector<OutboxRecord> records_from_log(const VaultFiles& files, const std::string& installation,
                                           std::uint64_t first, std::uint64_t last) {
  const Result<std::string> text = platform::read_whole_file(files.log_file);
  // An up-to-date receiver gives an empty range, such as first 6 and last 5.
  if (!text.is_ok() || first > last) return {};
  const StoredCheckpoint stored = read_checkpoint(files.checkpoint_file);
  const std::string key = stored.checkpoint ? stored.checkpoint->key_fingerprint : std::string();
  std::vector<OutboxRecord> records;
  std::uint64_t number = 0;
  for (const std::string_view line : split_log_lines(text.value())) {
    // Counts every line, damaged ones too, so one bad line does not shift the numbers of those
    // after it.
    ++number;
    if (number < first) continue;
    if (number > last) break;
    const std::optional<VaultLogEntry> entry = parse_vault_log_line(line);
    // The entry's own number must match its place, and a last line without '\n' is not taken as a
    // whole entry.
    if (!entry || entry->sequence != number || !line.ends_with('\n')) continue;
    OutboxRecord record = record_of_entry(*entry, std::string(line), installation, files.certificate_folder, key);
    // With a checkpoint of size 8 only entry 8 carries it; a range ending at 5 carries none.
    if (stored.checkpoint && stored.checkpoint->size == number) {
      record.checkpoint_text = stored.text;
      record.checkpoint_signature = stored.signature;
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::uint64_t vault_log_size(const std::filesystem::path& log_file) {
  const Result<std::string> text = platform::read_whole_file(log_file);
  // A log that cannot be read counts as 0, like an empty one.
  return text.is_ok() ? split_log_lines(text.value()).size() : 0;
}

std::uint64_t read_queued_mark(const std::filesystem::path& outbox_folder, const std::string& receiver) {
  const Result<std::string> text = platform::read_whole_file(mark_file(outbox_folder, receiver));
  if (!text.is_ok()) return 0;
  std::uint64_t through = 0;
  const std::string& digits = text.value();
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), through);
  // The parse stops at the newline, so "42\n" gives 42. Unreadable or overflowing content gives 0,
  // which claims nothing as queued.
  return error == std::errc() ? through : 0;
}

// Call this only after the records up to `through` are written: a crash after an early mark would
// leave entries counted as queued that have no file.
Status write_queued_mark(const std::filesystem::path& outbox_folder, const std::string& receiver,
                         std::uint64_t through) {
  if (Status made = platform::create_folders(outbox_folder); !made.is_ok()) return made;
  return platform::replace_file_atomically(mark_file(outbox_folder, receiver), std::to_string(through) + "\n");
}

}  // namespace vorn
