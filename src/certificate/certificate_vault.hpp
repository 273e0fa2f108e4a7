// The certificate vault: one "cert_<id>.json" file per stored certificate in the
// vault folder, mirrored by the vault's history list (newest first) and last
// certificate. A certificate whose file cannot be written is never dropped: it waits
// in the unstored list, with a copy in a pending folder when one can be written, and
// the operator is told. Other file-system failures are silent.
// Not thread-safe: the jobs wing owns the vault and calls it under its lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certificate/certificate_record.hpp"
#include "certificate/vault_log.hpp"
#include "platform/folder_entries.hpp"
#include "platform/prepared_file.hpp"
#include "util/ed25519.hpp"

namespace vorn {

// The vault files found at start that the index did not describe: summarised one at a
// time from their own bytes (take_indexed_summary) while the vault already serves the
// others. Empty `waiting`: the vault is indexed.
struct VaultIndexing {
  std::vector<platform::FolderEntry> waiting;  // in the folder's listing order
  std::size_t total = 0;                       // files found at start (less those deleted since)
  std::size_t indexed = 0;                     // of them, summarised so far
  // Of every file found at start, by file name: its last-write time and place in the
  // listing, which order the history as a start that read them all would have; and the
  // same for the records in the history that came from those files, by id.
  std::map<std::string, std::pair<std::int64_t, std::size_t>> order;
  std::map<std::string, std::pair<std::int64_t, std::size_t>> placed;
};

struct CertificateVault {
  // Newest first; only what is on disk, as summaries (read_stored_certificate gives a
  // whole record).
  std::vector<SanitizationCertificate> history;
  // The last job's certificate, stored or not: a summary once it is stored.
  std::optional<SanitizationCertificate> last_certificate;
  // Certificates whose vault file could not be written yet, oldest first. They are
  // never in the history list and are tried again at the next job, at shut-down and,
  // from their pending copies, at the next start.
  std::vector<SanitizationCertificate> unstored;
  // Whether the last certificate's file is in the vault; and, when something the
  // operator must know went wrong with storing, what (empty otherwise).
  bool is_last_certificate_stored = false;
  std::string certificate_warning;
  // This installation's key: signs every certificate as it is stored and checks the
  // signatures read back. Null: certificates stay unsigned.
  std::shared_ptr<const Ed25519Key> signing_key;
  // Where the summaries of the vault's files are kept between runs (vault_index.hpp);
  // empty: none, every start reads every file.
  std::filesystem::path index_file;
  // The tamper-evident history of the vault's files (vault_log.hpp); without a log
  // file set, none is kept. Every change to the folder is appended here before the
  // vault calls it done.
  VaultLog log;
  VaultIndexing indexing;
};

// Start-up: every cert_*.json in the folder that reads as a certificate, newest
// last-write time first (equal times keep the listing order), becomes the history
// list as a summary (from the vault index when it still describes the file, see
// vault_index.hpp); the newest is also the last certificate. Creates the folder when
// missing. Then opens the vault log (open_vault_log), beginning it for a vault that
// has none.
void load_vault(CertificateVault& vault, const std::filesystem::path& certificate_folder);

// The same, but the files the index does not describe wait in vault.indexing for
// take_indexed_summary, so a vault whose index was lost opens at once. Until they are
// summarised, a retention policy prunes nothing (the history is not whole yet), and such
// a file's id is found as a summary to be read from its file (find_certificate).
void begin_loading_vault(CertificateVault& vault, const std::filesystem::path& certificate_folder);

// The next waiting file, left waiting; nothing once the vault is indexed.
std::optional<platform::FolderEntry> next_waiting_file(const CertificateVault& vault);
// Reads a vault file's summary from its bytes, in pieces (every item checked to be JSON,
// none held). Any thread: it touches no vault state.
Result<SanitizationCertificate> summarise_vault_file(const std::filesystem::path& certificate_folder,
                                                     const platform::FolderEntry& entry);
// Takes the summary of a waiting file into the history, in the place a whole start
// would have given it; a file no longer waiting (deleted, purged meanwhile), one that
// did not read, or one whose id a record stored since start already has is dropped. Once the last waiting
// file is taken, the index is written. Returns whether the vault is now indexed.
bool take_indexed_summary(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                          const platform::FolderEntry& entry, const Result<SanitizationCertificate>& summary);

// Where copies of certificates that could not be stored wait until they are: the
// data folder's pending folder, else a private folder of that name in the temp
// folder (the data folder's volume may be the full one). Empty: no copies.
struct PendingCopyPlaces {
  std::filesystem::path folder;
  std::string temp_folder_name;
};

// A record as the vault writes it: signed with `signing_key` (when there is one and the
// record is not signed yet) and rendered once, so it is signed, written and copied as
// these bytes. Touches no vault state: a big record's seconds of work here need not
// hold up whoever waits for the vault.
struct RenderedCertificate {
  SanitizationCertificate certificate;
  // Empty for a record prepared from its items (prepare_vault_files_from_items), whose
  // certificate is then a summary and whose text is only in its prepared file.
  std::string file_text;
  // Its signature and vault file already written and flushed under temporary names in
  // the vault folder (prewrite_vault_files), signature first: storing then only renames
  // them into place. Removed unless stored.
  std::vector<platform::PreparedFile> prepared;
  // SHA-256 of the vault file's bytes, for the vault log.
  std::string file_sha256;
};
RenderedCertificate render_for_vault(SanitizationCertificate certificate, const Ed25519Key* signing_key);

// A record too big to hold, written straight to a temporary file in the vault folder:
// `head`'s members with the `count` items `item_at` makes one at a time, then signed
// with `signing_key` (when there is one) by reading the file back. The rendered record
// is its summary (no items, documents read from the file) with the signature members,
// and both files are prepared as prewrite_vault_files leaves them. Fails, leaving
// nothing, when a file cannot be written.
Result<RenderedCertificate> prepare_vault_files_from_items(const std::filesystem::path& certificate_folder,
                                                           SanitizationCertificate head, std::size_t count,
                                                           const std::function<Json(std::size_t)>& item_at,
                                                           const Ed25519Key* signing_key);

// Writes the rendered record's signature and vault file under temporary names in the
// vault folder, the slow part of storing a big record, which then needs no vault state.
// When that fails (a full disk), nothing is prepared and storing writes the files
// itself, meeting the failure there.
void prewrite_vault_files(const std::filesystem::path& certificate_folder, RenderedCertificate& rendered);

// End of a shred job: renders and signs the certificate with the vault's key as
// render_for_vault does (or takes it rendered, its files perhaps prepared), sets the
// last certificate, first tries again to store the unstored ones, then by
// `retention_policy` (the settings' audit.retention_policy, compared exactly): "ghost"
// stops there; otherwise the file is written (or its prepared files renamed) durably and
// only then the record goes first in the history list and, for "rolling_25" /
// "rolling_5", the oldest records (and their files) beyond 25 / 5 are dropped;
// anything else acts as "unlimited". When the file cannot be written the
// certificate joins the unstored list, a pending copy is written where possible and
// the vault's warning says so; nothing is pruned. Every file stored and pruned is
// recorded in the vault log (one append, the pruned ones before their removal); when
// the log cannot be written the certificates stay stored, nothing is pruned and the
// warning says so. Returns false only when the
// certificate is neither in the vault nor in a pending copy (and not "ghost").
bool store_certificate(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                       const SanitizationCertificate& certificate, std::string_view retention_policy,
                       const PendingCopyPlaces& pending = {});
bool store_certificate(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                       RenderedCertificate rendered, std::string_view retention_policy,
                       const PendingCopyPlaces& pending = {});

// Tries again to write every unstored certificate (at the next job, at shut-down);
// those written join the history list and lose their pending copy, then the policy's
// limit applies. Returns how many are still unstored.
std::size_t store_unstored_certificates(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                                        std::string_view retention_policy, const PendingCopyPlaces& pending);

// Start-up, after load_vault: the pending copies a previous run left become unstored
// certificates and are stored as above; one already in the vault only loses its copy.
void recover_pending_certificates(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                                  std::string_view retention_policy, const PendingCopyPlaces& pending);

// With an id: the first history record with exactly that id, else the first
// unstored one, else the last certificate; without one: the last certificate.
std::optional<SanitizationCertificate> find_certificate(const CertificateVault& vault,
                                                        std::optional<std::string_view> certificate_id);

// The full record of a stored certificate, read from its vault file, its signature
// checked with `key`. Any thread: it touches no vault state.
Result<SanitizationCertificate> read_stored_certificate(const std::filesystem::path& certificate_folder,
                                                       std::string_view certificate_id, const Ed25519Key* key);

// A stored record without its items, with its signature (Base64, as reading it whole
// gives it; not checked), its file read through in pieces to see that it is still a
// record; nothing when it is not, or is in the array form (then read it whole).
std::optional<SanitizationCertificate> read_stored_signature(const std::filesystem::path& file);

// The history list, newest first (the "/api/certificates" list; turn each record into
// its reply object with certificate_json_object).
const std::vector<SanitizationCertificate>& list_certificates(const CertificateVault& vault);

// Non-empty and only ASCII letters, digits, '-' and '_': the only ids whose file the
// vault will name, so no id can reach outside the vault folder.
bool is_valid_certificate_id(std::string_view certificate_id);

// Deletes "cert_<id>.json" (outcome not looked at), then removes every history record
// with that id and clears the last certificate if it has it. A file there is first
// recorded in the vault log as deleted; when that cannot be written, nothing is
// touched. False, touching nothing, for an invalid id or an unwritable log; otherwise
// true when the history list became shorter or a file waiting to be indexed went.
bool delete_certificate(CertificateVault& vault, const std::filesystem::path& certificate_folder,
                        std::string_view certificate_id);

// Deletes every entry named cert_*.json (valid UTF-8, case-sensitive) and counts the
// deletions that succeeded; then empties the history, drops whatever waits to be
// indexed and clears the last certificate. The files are first recorded in the vault log as purged; when that
// cannot be written, nothing is touched and the count is 0.
std::uint64_t purge_certificates(CertificateVault& vault, const std::filesystem::path& certificate_folder);

}  // namespace vorn
