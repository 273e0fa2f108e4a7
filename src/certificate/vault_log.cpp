// Opening, beginning and appending to the vault log.
#include "certificate/vault_log.hpp"

#include <algorithm>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/vault_checkpoint.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace {

bool entry_exists(const std::filesystem::path& file) {
  std::error_code error;
  // The link itself is examined, so a dangling link counts as existing. So does a path whose
  // status cannot be read, which keeps open_vault_log from beginning a new log over it.
  return std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found;
}

// The id of a vault file's name, when the name is one the vault could have written.
std::optional<std::string> id_of_vault_file(const std::string& name) {
  if (!name.starts_with("cert_") || !name.ends_with(".json")) return std::nullopt;
  // Takes off the five characters at each end: "cert_VS-1.json" has 14, so 4 remain from offset 5,
  // "VS-1". The two affixes cannot overlap, so the length never goes below zero.
  std::string id = name.substr(5, name.size() - 10);
  if (!is_valid_certificate_id(id)) return std::nullopt;
  return id;
}

// "present" events for the certificate files already in the folder, oldest first
// (equal times by name, so the order does not hang on the listing's).
std::vector<VaultEventRecord> present_events(const std::filesystem::path& folder) {
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return {};
  std::vector<platform::FolderEntry> files;
  for (const platform::FolderEntry& entry : entries.value()) {
    // The sort below dereferences the write time and the event loop dereferences the id, so both
    // must be present from here on.
    if (entry.last_write_time && id_of_vault_file(entry.name)) files.push_back(entry);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.last_write_time != b.last_write_time ? *a.last_write_time < *b.last_write_time : a.name < b.name;
  });
  std::vector<VaultEventRecord> events;
  for (const platform::FolderEntry& file : files) {
    const Result<std::string> digest = file_sha256(folder / file.name);
    // A file that cannot be read gets no entry, as there is no digest to record; the others are
    // still logged.
    if (!digest.is_ok()) continue;
    events.push_back({VaultEvent::kPresent, *id_of_vault_file(file.name), digest.value(),
                      entry_exists(folder / signature_file_name(file.name))});
  }
  return events;
}

}  // namespace

std::optional<VaultEventRecord> removal_event(const std::filesystem::path& certificate_folder,
                                              std::string_view certificate_id, VaultEvent event) {
  // Checked before the id becomes part of a path.
  if (!is_valid_certificate_id(certificate_id)) return std::nullopt;
  const std::string name = certificate_file_name(certificate_id);
  // The digest and the signature flag come from the files on disk, so this has to run before
  // either file is removed.
  const Result<std::string> digest = file_sha256(certificate_folder / name);
  if (!digest.is_ok()) return std::nullopt;
  return VaultEventRecord{event, std::string(certificate_id), digest.value(),
                          entry_exists(certificate_folder / signature_file_name(name))};
}

Result<std::string> file_sha256(const std::filesystem::path& file) {
  const Result<std::string> bytes = platform::read_whole_file(file);
  if (!bytes.is_ok()) return bytes.status();
  return sha256_hex(bytes.value());
}

void open_vault_log(VaultLog& log, const std::filesystem::path& certificate_folder, const Ed25519Key* key,
                    SystemTime now) {
  if (log.log_file.empty()) return;
  // State from an earlier opening is cleared first, since the same log may be opened again by
  // another load.
  log.size = 0;
  log.head = std::string(kGenesisHash);
  log.may_sign = true;
  log.is_last_line_open = false;
  const StoredCheckpoint stored = read_checkpoint(log.checkpoint_file);
  const Result<std::string> text = platform::read_whole_file(log.log_file);
  if (!text.is_ok()) {
    // Only when both files are absent is a log begun. A log that exists but cannot be read takes
    // the other branch, and signing stops.
    if (!stored.is_present && !entry_exists(log.log_file)) {
      (void)append_vault_events(log, present_events(certificate_folder), key, now);
    } else {
      log.may_sign = false;
    }
    return;
  }
  // Appending goes on from the last line as it stands; whether it is sound is
  // verify_vault's to say.
  std::uint64_t line_number = 0;
  std::string at_checkpoint;
  for (const std::string_view line : split_log_lines(text.value())) {
    ++line_number;
    log.is_last_line_open = !line.ends_with('\n');
    // The hash of an open line includes the newline that the next append will write first, so the
    // chain matches the bytes the file will then hold.
    log.head = log.is_last_line_open ? sha256_hex(std::string(line) + "\n") : sha256_hex(line);
    if (stored.checkpoint && line_number == stored.checkpoint->size) at_checkpoint = log.head;
  }
  // Lines are counted without being parsed, so a damaged one uses up a number: two entries and a
  // cut line give 3, and the next entry is 4.
  log.size = line_number;
  // A checkpoint is replaced by a rename, so one that does not read was not left by a crash.
  if (stored.is_present && !stored.checkpoint) log.may_sign = false;
  if (const auto& checkpoint = stored.checkpoint) {
    // Line numbers start at 1, so a checkpoint of size 0 never matches in the loop and is held
    // against the genesis hash instead. If the log has 2 lines and the checkpoint says 3,
    // at_checkpoint is still empty and signing stops.
    const bool agrees = checkpoint->size == 0 ? checkpoint->head == kGenesisHash : at_checkpoint == checkpoint->head;
    log.may_sign = agrees && log.size >= checkpoint->size;
  }
}

Status append_vault_events(VaultLog& log, const std::vector<VaultEventRecord>& events, const Ed25519Key* key,
                           SystemTime now) {
  if (log.log_file.empty() || events.empty()) return Status::ok();
  const std::string time = format_utc_iso8601(now);
  // Closes the cut line. This newline is not part of the lines passed to on_appended.
  std::string lines = log.is_last_line_open ? "\n" : "";
  // Size and head advance in copies, so a failed append leaves the log's state where it was and
  // the next try reuses the same numbers.
  std::uint64_t size = log.size;
  std::string head = log.head;
  AppendedVaultEntries appended;
  for (const VaultEventRecord& event : events) {
    // From a size of 5, two events become entries 6 and 7, the second carrying the hash of the
    // first one's line.
    VaultLogEntry entry{++size, time, event.event, event.certificate_id, event.file_sha256, event.is_signed, head};
    std::string line = vault_log_line(entry);
    head = sha256_hex(line);
    lines += line;
    appended.entries.push_back(std::move(entry));
    appended.lines.push_back(std::move(line));
  }
  if (Status appended = platform::append_to_file_durably(log.log_file, lines); !appended.is_ok()) return appended;
  // Moved on only after the write succeeded, and before the checkpoint, which signs the new size
  // and head.
  log.size = size;
  log.head = std::move(head);
  log.is_last_line_open = false;
  if (log.may_sign && key != nullptr &&
      write_checkpoint(log.checkpoint_file, {log.size, log.head, time, key->fingerprint()}, *key).is_ok()) {
    // Read back from disk, so the listener gets the text and signature as stored. Both stay empty
    // when no checkpoint was written.
    StoredCheckpoint written = read_checkpoint(log.checkpoint_file);
    appended.checkpoint_text = std::move(written.text);
    appended.checkpoint_signature = std::move(written.signature);
  }
  if (key != nullptr) appended.key_fingerprint = key->fingerprint();
  // Runs last, when the log's state and the checkpoint are settled.
  if (log.on_appended) log.on_appended(appended);
  return Status::ok();
}

}  // namespace vorn
