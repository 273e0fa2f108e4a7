// Vault operations over the vault's lists and the vault folder. Files are
// replaced atomically and durably, so a crash never leaves a cut-short certificate
// behind and nothing is pruned on the word of a write that may not survive.
#include "certificate/certificate_vault.hpp"

#include <algorithm>
#include <map>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/flat_item.hpp"
#include "certificate/record_file_reader.hpp"
#include "certificate/vault_files.hpp"
#include "certificate/vault_index.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/sha256.hpp"
#include "util/utf8_text.hpp"

namespace vorn {

bool is_vault_file_name(const std::string& name) {
  return is_valid_utf8(name) && name.starts_with("cert_") && name.ends_with(".json");
}

// One vault file read whole, with its signature checked by `key` (when it has a .sig).
Result<SanitizationCertificate> read_vault_file(const std::filesystem::path& folder, const std::string& name,
                                                const Ed25519Key* key) {
  const Result<std::string> text = platform::read_whole_file(folder / name);
  if (!text.is_ok()) return text.status();
  Result<SanitizationCertificate> certificate = read_certificate_text(text.value());
  if (!certificate.is_ok()) return certificate;
  if (const Result<std::string> signature = platform::read_whole_file(folder / signature_file_name(name));
      signature.is_ok()) {
    adopt_signature(certificate.value(), text.value(), signature.value(), key);
  }
  return certificate;
}

// After the vault's files changed: the index describes the files of the history
// records as they are now (the summaries in memory are those of the files just
// written). Files the history does not hold are left to the next start.
void refresh_vault_index(const CertificateVault& vault, const std::filesystem::path& folder) {
  if (vault.index_file.empty()) return;
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return;
  std::map<std::string, const SanitizationCertificate*> records;
  for (const SanitizationCertificate& record : vault.history) {
    if (is_valid_certificate_id(record.certificate_id)) {
      records.emplace(certificate_file_name(record.certificate_id), &record);
    }
  }
  VaultIndex index;
  for (const platform::FolderEntry& entry : entries.value()) {
    const auto record = records.find(entry.name);
    if (record == records.end() || !entry.last_write_time) continue;
    index.emplace(entry.name, index_entry(entry, certificate_summary(*record->second)));
  }
  write_vault_index(vault.index_file, index);
}

namespace {

constexpr std::string_view kPolicyGhost = "ghost";

// How many records a rolling policy keeps; nothing for the unlimited ones.
std::optional<std::size_t> rolling_limit(std::string_view policy) {
  if (policy == "rolling_25") return 25;
  if (policy == "rolling_5") return 5;
  return std::nullopt;
}


// The file of an id. Ids read from hand-made vault files may hold anything, so only
// the id form the program issues may name a file: nothing else can leave the folder.
std::optional<std::filesystem::path> vault_file(const std::filesystem::path& folder, std::string_view id) {
  if (!is_valid_certificate_id(id)) return std::nullopt;
  return folder / certificate_file_name(id);
}

void delete_vault_file(const std::filesystem::path& folder, std::string_view id) {
  if (const auto file = vault_file(folder, id)) {
    (void)platform::delete_folder_entry(*file);
    (void)platform::delete_folder_entry(folder / signature_file_name(file->filename().string()));
  }
}

struct LoadedCertificate {
  std::chrono::system_clock::time_point last_write_time;
  SanitizationCertificate certificate;
};


std::vector<LoadedCertificate> read_vault_folder(const std::filesystem::path& folder, const Ed25519Key* key) {
  std::vector<LoadedCertificate> loaded;
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return loaded;
  for (const platform::FolderEntry& entry : entries.value()) {
    if (!is_vault_file_name(entry.name) || !entry.last_write_time) continue;
    Result<SanitizationCertificate> certificate = read_vault_file(folder, entry.name, key);
    if (certificate.is_ok()) loaded.push_back({*entry.last_write_time, std::move(certificate).value()});
  }
  return loaded;
}


std::vector<std::filesystem::path> existing_pending_folders(const PendingCopyPlaces& pending) {
  std::vector<std::filesystem::path> folders;
  if (pending.folder.empty()) return folders;
  folders.push_back(pending.folder);
  if (auto temp = platform::private_temp_folder(pending.temp_folder_name, false); temp.is_ok()) {
    folders.push_back(std::move(temp).value());
  }
  return folders;
}

void delete_pending_copies(const PendingCopyPlaces& pending, std::string_view id) {
  for (const std::filesystem::path& folder : existing_pending_folders(pending)) delete_vault_file(folder, id);
}

// The signature file beside the vault file `file`, written and flushed under a temporary name.
Result<platform::PreparedFile> prepare_signature_file(const std::filesystem::path& file,
                                                      const SanitizationCertificate& certificate) {
  return platform::PreparedFile::write(file.parent_path() / signature_file_name(file.filename().string()),
                                       certificate.signature + "\n");
}

// The record's signature and vault file written and flushed under temporary names in
// `folder`, signature first; `file_text` is the record's JSON file, rendered once by the
// caller.
Result<std::vector<platform::PreparedFile>> prepare_vault_files(const std::filesystem::path& folder,
                                                                const SanitizationCertificate& certificate,
                                                                std::string_view file_text) {
  const auto file = vault_file(folder, certificate.certificate_id);
  if (!file) return Status::invalid("store certificate: its id cannot name a file");
  (void)platform::create_folders(folder);
  std::vector<platform::PreparedFile> prepared;
  if (!certificate.signature.empty()) {
    Result<platform::PreparedFile> signature = prepare_signature_file(*file, certificate);
    if (!signature.is_ok()) return signature.status();
    prepared.push_back(std::move(signature).value());
  }
  Result<platform::PreparedFile> text = platform::PreparedFile::write(*file, file_text);
  if (!text.is_ok()) return text.status();
  prepared.push_back(std::move(text).value());
  return prepared;
}

// Renames the prepared files into place in their order. The signature goes first: a
// crash between the two leaves a stray .sig, never a file that looks unsigned.
Status commit_prepared(std::vector<platform::PreparedFile>& prepared) {
  for (platform::PreparedFile& file : prepared) {
    if (Status committed = file.commit(); !committed.is_ok()) return committed;
  }
  return Status::ok();
}

Status write_vault_file(const std::filesystem::path& folder, const SanitizationCertificate& certificate,
                        std::string_view file_text) {
  Result<std::vector<platform::PreparedFile>> prepared = prepare_vault_files(folder, certificate, file_text);
  if (!prepared.is_ok()) return prepared.status();
  return commit_prepared(prepared.value());
}

// The first place that takes a copy; nothing when none does.
std::optional<std::filesystem::path> write_pending_copy(const PendingCopyPlaces& pending,
                                                        const SanitizationCertificate& certificate,
                                                        std::string_view file_text) {
  if (pending.folder.empty()) return std::nullopt;
  if (write_vault_file(pending.folder, certificate, file_text).is_ok()) return pending.folder;
  auto temp = platform::private_temp_folder(pending.temp_folder_name, true);
  if (temp.is_ok() && write_vault_file(temp.value(), certificate, file_text).is_ok()) return std::move(temp).value();
  return std::nullopt;
}

std::string unstored_warning(const Status& failure, const std::optional<std::filesystem::path>& copy) {
  std::string text = "The certificate could not be stored in the vault (" + failure.message() + "). ";
  if (copy) {
    text += "A copy waits in " + copy->string() +
            "; storing is tried again at the next job, when the program ends and at its next start.";
  } else {
    text += "No copy could be written either: it is kept in memory only and storing is tried again at the next "
            "job and when the program ends.";
  }
  return text + " Download it now to keep your proof.";
}

std::string waiting_warning(std::size_t count) {
  return std::to_string(count) + " certificate(s) of earlier jobs could not be stored in the vault yet; storing "
         "is tried again at the next job, when the program ends and at its next start.";
}

VaultEventRecord stored_event(const SanitizationCertificate& certificate, std::string file_sha256) {
  return {VaultEvent::kStored, certificate.certificate_id, std::move(file_sha256), !certificate.signature.empty()};
}

// Appends to the vault log now: what is done to the vault's files is on record before
// the vault reports it.
Status log_events(CertificateVault& vault, const std::vector<VaultEventRecord>& events) {
  return append_vault_events(vault.log, events, vault.signing_key.get(), std::chrono::system_clock::now());
}

std::string unlogged_warning(const Status& failure) {
  return "The vault log could not record the certificates just stored (" + failure.message() +
         "): they are in the vault, but a check of the vault names them as unknown to its log. Nothing was "
         "pruned.";
}

// Writes the unstored certificates, oldest first, so the newest ends up first in the
// history list; each written one's log event goes into `events`. Returns how many were
// written.
std::size_t store_waiting(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                          const PendingCopyPlaces& pending, std::vector<VaultEventRecord>& events) {
  std::size_t stored = 0;
  std::vector<SanitizationCertificate> still_waiting;
  for (SanitizationCertificate& certificate : vault.unstored) {
    const std::string file_text = certificate_file_text(certificate);
    if (write_vault_file(certificate_folder, certificate, file_text).is_ok()) {
      events.push_back(stored_event(certificate, sha256_hex(file_text)));
      delete_pending_copies(pending, certificate.certificate_id);
      vault.history.insert(vault.history.begin(), certificate_summary(certificate));
      ++stored;
    } else {
      still_waiting.push_back(std::move(certificate));
    }
  }
  vault.unstored = std::move(still_waiting);
  return stored;
}

// Records the stored `events` with the prunings the policy asks for, in one append,
// then prunes. The log is written ahead of the removals: a crash between leaves a
// file the log says is gone, never a file gone with no word of it. When the log
// cannot be written nothing is pruned. Lowering the policy takes full effect at once:
// drop as many as needed.
void record_and_prune(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                      std::string_view policy, std::vector<VaultEventRecord> events) {
  // While files found at start wait to be indexed, the history is not whole: pruning
  // would drop the wrong records, so it waits for the next store after indexing.
  const std::size_t limit = vault.indexing.waiting.empty() ? rolling_limit(policy).value_or(vault.history.size())
                                                           : vault.history.size();
  for (std::size_t i = limit; i < vault.history.size(); ++i) {
    if (auto event = removal_event(certificate_folder, vault.history[i].certificate_id, VaultEvent::kPruned)) {
      events.push_back(std::move(*event));
    }
  }
  if (const Status logged = log_events(vault, events); !logged.is_ok()) {
    vault.certificate_warning += (vault.certificate_warning.empty() ? "" : " ") + unlogged_warning(logged);
    return;
  }
  while (vault.history.size() > limit) {
    delete_vault_file(certificate_folder, vault.history.back().certificate_id);
    vault.history.pop_back();
  }
}

// A record whose file could not be written waits in the unstored list, with a pending
// copy where one can be written. False when it is in memory only.
bool keep_unstored(CertificateVault& vault, const SanitizationCertificate& certificate, std::string_view file_text,
                   const Status& failure, const PendingCopyPlaces& pending) {
  vault.unstored.push_back(certificate);
  const std::optional<std::filesystem::path> copy = write_pending_copy(pending, certificate, file_text);
  vault.certificate_warning = unstored_warning(failure, copy);
  return copy.has_value();
}

// The whole record of a rendered summary from its prepared vault file (left readable by a
// failed commit), its text in `text`.
Result<SanitizationCertificate> whole_prepared_record(const RenderedCertificate& rendered, std::string& text) {
  if (rendered.prepared.empty()) return Status::invalid("nothing prepared");
  text.clear();
  const Status read = rendered.prepared.back().read_back([&text](std::string_view piece) { text += piece; });
  if (!read.is_ok()) return read;
  Result<SanitizationCertificate> whole = read_certificate_text(text);
  if (!whole.is_ok()) return whole.status();
  whole.value().signature = rendered.certificate.signature;
  whole.value().key_fingerprint = rendered.certificate.key_fingerprint;
  whole.value().summary_signature = rendered.certificate.summary_signature;
  return whole;
}

}  // namespace

bool is_valid_certificate_id(std::string_view certificate_id) {
  if (certificate_id.empty()) return false;
  return std::all_of(certificate_id.begin(), certificate_id.end(), [](char c) {
    return is_ascii_alnum(c) || c == '-' || c == '_';
  });
}

RenderedCertificate render_for_vault(SanitizationCertificate certificate, const Ed25519Key* signing_key) {
  // The signature is not part of the bytes it signs.
  std::string file_text = certificate_file_text(certificate);
  if (signing_key != nullptr && certificate.signature.empty()) {
    // Unsigned only if the key cannot sign; the record itself is never held back.
    (void)sign_certificate(certificate, file_text, *signing_key);
  }
  std::string file_sha256 = sha256_hex(file_text);
  return RenderedCertificate{std::move(certificate), std::move(file_text), {}, std::move(file_sha256)};
}

Result<RenderedCertificate> prepare_vault_files_from_items(const std::filesystem::path& certificate_folder,
                                                           SanitizationCertificate head, std::size_t count,
                                                           const std::function<Json(std::size_t)>& item_at,
                                                           const Ed25519Key* signing_key) {
  const auto file = vault_file(certificate_folder, head.certificate_id);
  if (!file) return Status::invalid("store certificate: its id cannot name a file");
  (void)platform::create_folders(certificate_folder);
  head.items.clear();
  Sha256 digest;
  Result<platform::PreparedFile> text =
      platform::PreparedFile::write_pieces(*file, [&](const platform::PreparedFile::Pieces& put) {
        Status written = Status::ok();
        write_certificate_file(head, count, item_at, [&](std::string_view piece) {
          digest.update(piece);
          if (written.is_ok()) written = put(piece);
        });
        return written;
      });
  if (!text.is_ok()) return text.status();
  const std::string file_digest = to_lower_hex(digest.finish());

  std::vector<platform::PreparedFile> prepared;
  // Unsigned only if the key cannot sign, as render_for_vault leaves it.
  const Result<std::string> signature =
      signing_key == nullptr ? Result<std::string>(Status::invalid("no key"))
                             : signing_key->sign_replayed([&text](const Ed25519Key::MessagePieces& take) {
                                 return text.value().read_back(take);
                               });
  if (signature.is_ok()) {
    (void)set_signature(head, signature.value(), file_digest, *signing_key);
    Result<platform::PreparedFile> signature_file = prepare_signature_file(*file, head);
    if (!signature_file.is_ok()) return signature_file.status();
    prepared.push_back(std::move(signature_file).value());
  }
  prepared.push_back(std::move(text).value());
  head.is_summary = true;
  return RenderedCertificate{std::move(head), {}, std::move(prepared), file_digest};
}

void prewrite_vault_files(const std::filesystem::path& certificate_folder, RenderedCertificate& rendered) {
  Result<std::vector<platform::PreparedFile>> prepared =
      prepare_vault_files(certificate_folder, rendered.certificate, rendered.file_text);
  rendered.prepared = prepared.is_ok() ? std::move(prepared).value() : std::vector<platform::PreparedFile>{};
}

bool store_certificate(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                       const SanitizationCertificate& record, std::string_view retention_policy,
                       const PendingCopyPlaces& pending) {
  return store_certificate(vault, certificate_folder, render_for_vault(record, vault.signing_key.get()),
                           retention_policy, pending);
}

bool store_certificate(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                       RenderedCertificate rendered, std::string_view retention_policy,
                       const PendingCopyPlaces& pending) {
  const SanitizationCertificate& certificate = rendered.certificate;
  const std::string& file_text = rendered.file_text;
  // Set before any file is touched, so the console can show it even when saving fails.
  vault.last_certificate = certificate;
  vault.is_last_certificate_stored = false;
  vault.certificate_warning.clear();
  std::vector<VaultEventRecord> events;
  std::size_t stored = store_waiting(vault, certificate_folder, pending, events);
  bool is_kept = true;

  if (retention_policy != kPolicyGhost) {
    // Prepared files were written for this folder by the caller (prewrite_vault_files).
    const Status written = rendered.prepared.empty() ? write_vault_file(certificate_folder, certificate, file_text)
                                                     : commit_prepared(rendered.prepared);
    if (written.is_ok()) {
      // Logged after the rename: a crash between leaves a file the log does not know,
      // which the vault check names; logging first would leave an entry for a file
      // never stored, which reads as a deletion by hand.
      events.push_back(stored_event(certificate, rendered.file_sha256));
      vault.history.insert(vault.history.begin(), certificate_summary(certificate));
      // On disk now: memory keeps only its summary, however many items it has.
      vault.last_certificate = vault.history.front();
      vault.is_last_certificate_stored = true;
      ++stored;
    } else if (!certificate.is_summary) {
      is_kept = keep_unstored(vault, certificate, file_text, written, pending);
    } else {
      // Prepared from its items, the record is held nowhere else: its prepared file is read back.
      std::string whole_text;
      const Result<SanitizationCertificate> whole = whole_prepared_record(rendered, whole_text);
      if (whole.is_ok()) {
        vault.last_certificate = whole.value();
        is_kept = keep_unstored(vault, whole.value(), whole_text, written, pending);
      } else {
        vault.last_certificate.reset();
        vault.certificate_warning = "The certificate could not be stored in the vault (" + written.message() +
                                    ") nor read back (" + whole.status().message() +
                                    "). The job's journal is kept: the certificate is made again from it at the "
                                    "next start.";
        is_kept = false;
      }
    }
  }
  // Pruning follows a durable write only: on a full disk the old proof stays.
  if (stored > 0) {
    record_and_prune(vault, certificate_folder, retention_policy, std::move(events));
    refresh_vault_index(vault, certificate_folder);
  }
  if (vault.certificate_warning.empty() && !vault.unstored.empty()) {
    vault.certificate_warning = waiting_warning(vault.unstored.size());
  }
  return is_kept;
}

std::size_t store_unstored_certificates(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                                        std::string_view retention_policy, const PendingCopyPlaces& pending) {
  std::vector<VaultEventRecord> events;
  std::string log_warning;
  if (store_waiting(vault, certificate_folder, pending, events) > 0) {
    vault.certificate_warning.clear();
    record_and_prune(vault, certificate_folder, retention_policy, std::move(events));
    log_warning = vault.certificate_warning;
    refresh_vault_index(vault, certificate_folder);
  }
  if (vault.last_certificate) {
    const std::string& id = vault.last_certificate->certificate_id;
    vault.is_last_certificate_stored = std::any_of(vault.history.begin(), vault.history.end(),
                                                   [&](const auto& record) { return record.certificate_id == id; });
  }
  vault.certificate_warning = vault.unstored.empty() ? log_warning : waiting_warning(vault.unstored.size());
  return vault.unstored.size();
}

void recover_pending_certificates(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                                  std::string_view retention_policy, const PendingCopyPlaces& pending) {
  std::vector<LoadedCertificate> copies;
  for (const std::filesystem::path& folder : existing_pending_folders(pending)) {
    for (LoadedCertificate& copy : read_vault_folder(folder, vault.signing_key.get())) copies.push_back(std::move(copy));
  }
  std::stable_sort(copies.begin(), copies.end(), [](const LoadedCertificate& a, const LoadedCertificate& b) {
    return a.last_write_time < b.last_write_time;  // oldest first, like the unstored list
  });
  for (LoadedCertificate& copy : copies) {
    const std::string& id = copy.certificate.certificate_id;
    const auto has_id = [&](const SanitizationCertificate& record) { return record.certificate_id == id; };
    if (std::any_of(vault.history.begin(), vault.history.end(), has_id) || is_waiting(vault, id)) {
      delete_pending_copies(pending, id);  // stored before; only the copy was left
    } else if (std::none_of(vault.unstored.begin(), vault.unstored.end(), has_id)) {
      vault.unstored.push_back(std::move(copy.certificate));
    }
  }
  if (vault.unstored.empty()) return;
  store_unstored_certificates(vault, certificate_folder, retention_policy, pending);
  vault.last_certificate.reset();
  if (!vault.history.empty()) vault.last_certificate = vault.history.front();
  vault.is_last_certificate_stored = vault.last_certificate.has_value();
}

std::optional<SanitizationCertificate> find_certificate(const CertificateVault& vault,
                                                        std::optional<std::string_view> certificate_id) {
  if (certificate_id) {
    for (const SanitizationCertificate& record : vault.history) {
      if (record.certificate_id == *certificate_id) return record;
    }
    for (const SanitizationCertificate& record : vault.unstored) {
      if (record.certificate_id == *certificate_id) return record;
    }
    // Not indexed yet: only its id is known, the rest is read from its file.
    if (is_waiting(vault, *certificate_id)) {
      SanitizationCertificate summary;
      summary.certificate_id = std::string(*certificate_id);
      summary.is_summary = true;
      return summary;
    }
  }
  return vault.last_certificate;
}

Result<SanitizationCertificate> read_stored_certificate(const std::filesystem::path& certificate_folder,
                                                       std::string_view certificate_id, const Ed25519Key* key) {
  if (!is_valid_certificate_id(certificate_id)) return Status::invalid("certificate: not a vault id");
  return read_vault_file(certificate_folder, certificate_file_name(certificate_id), key);
}

std::optional<SanitizationCertificate> read_stored_signature(const std::filesystem::path& file) {
  Result<RecordFileReader> reader = RecordFileReader::open(file);
  const RecordFileReader::Hooks hooks{nullptr, [](std::size_t, std::string_view item) {
    return is_json_item(item) ? Status::ok() : Status::invalid("certificate: an item does not read as JSON");
  }};
  if (!reader.is_ok() || !reader.value().read_to_end(hooks).is_ok()) return std::nullopt;
  Result<SanitizationCertificate> head = reader.value().head();
  if (!head.is_ok()) return std::nullopt;
  if (const Result<std::string> signature = platform::read_whole_file(file.string() + ".sig"); signature.is_ok()) {
    adopt_checked_signature(head.value(), signature.value(), false, "", nullptr);
  }
  return std::move(head).value();
}

const std::vector<SanitizationCertificate>& list_certificates(const CertificateVault& vault) {
  return vault.history;
}

bool delete_certificate(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                        std::string_view certificate_id) {
  if (!is_valid_certificate_id(certificate_id)) return false;
  (void)platform::create_folders(certificate_folder);
  if (auto event = removal_event(certificate_folder, certificate_id, VaultEvent::kDeleted)) {
    if (!log_events(vault, {std::move(*event)}).is_ok()) return false;
  }
  delete_vault_file(certificate_folder, certificate_id);

  const std::size_t removed = std::erase_if(
      vault.history, [&](const SanitizationCertificate& record) { return record.certificate_id == certificate_id; });
  if (vault.last_certificate && vault.last_certificate->certificate_id == certificate_id) {
    vault.last_certificate.reset();
  }
  const std::string name = certificate_file_name(certificate_id);
  const std::size_t was_waiting = std::erase_if(
      vault.indexing.waiting, [&name](const platform::FolderEntry& file) { return file.name == name; });
  vault.indexing.total -= was_waiting;
  if (was_waiting > 0 && vault.indexing.waiting.empty()) {
    finish_indexing(vault, certificate_folder);
  } else if (removed > 0) {
    refresh_vault_index(vault, certificate_folder);
  }
  return removed + was_waiting > 0;
}

std::uint64_t purge_certificates(CertificateVault& vault, const std::filesystem::path& certificate_folder) {
  (void)platform::create_folders(certificate_folder);
  std::uint64_t purged = 0;
  if (const auto entries = platform::list_folder_with_write_times(certificate_folder); entries.is_ok()) {
    std::vector<VaultEventRecord> events;
    for (const platform::FolderEntry& entry : entries.value()) {
      if (!is_vault_file_name(entry.name)) continue;
      const std::string id = entry.name.substr(5, entry.name.size() - 10);
      if (auto event = removal_event(certificate_folder, id, VaultEvent::kPurged)) events.push_back(std::move(*event));
    }
    // By name, so the log reads the same whatever order the system lists them in.
    std::sort(events.begin(), events.end(),
              [](const auto& a, const auto& b) { return a.certificate_id < b.certificate_id; });
    if (!log_events(vault, events).is_ok()) return 0;
    for (const platform::FolderEntry& entry : entries.value()) {
      if (entry.name.starts_with("cert_") && entry.name.ends_with(".json.sig")) {
        (void)platform::delete_folder_entry(certificate_folder / entry.name);
      }
      if (!is_vault_file_name(entry.name)) continue;
      if (platform::delete_folder_entry(certificate_folder / entry.name).is_ok()) ++purged;
    }
  }
  vault.history.clear();
  vault.indexing = {};
  vault.last_certificate.reset();
  if (!vault.index_file.empty()) (void)platform::delete_folder_entry(vault.index_file);
  return purged;
}

}  // namespace vorn
