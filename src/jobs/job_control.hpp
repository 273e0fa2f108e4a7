// The jobs wing's one door: starts a shred or free-space job on its own worker thread
// (one job at a time), cancels it, reports its status, and hands out the vault's
// certificates. Every lock of the job state is taken behind this door; callers get
// copies. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/data_folders.hpp"
#include "central/central_record.hpp"
#include "certificate/certificate_record.hpp"
#include "certificate/vault_verification.hpp"
#include "engine/shred_types.hpp"
#include "jobs/volume_wipe_job.hpp"
#include "util/ed25519.hpp"
#include "util/secure_random.hpp"

namespace vorn {

struct JobState;

// What the status route reports, taken in one locked section.
struct JobStatus {
  bool is_running = false;
  double progress_pct = 0.0;
  std::uint64_t current_idx = 0;
  std::uint64_t total_items = 0;
  std::string status_text;
  std::uint64_t bytes_written = 0;
  double elapsed_seconds = 0.0;
  bool has_certificate = false;
  bool is_certificate_stored = false;
  std::string certificate_warning;
  std::size_t certificates_unstored = 0;
  std::uint64_t work_bytes_total = 0;
  std::uint64_t work_bytes_done = 0;
  std::string stage;  // "follow_up_wipe" while a shred job's follow-up wipe runs
  std::string stage_volume;
  std::uint64_t stage_bytes_done = 0;
  std::uint64_t stage_bytes_total = 0;
  std::uint64_t job_serial = 0;
  std::string certificate_id;  // of the last certificate, empty when there is none
  std::string fill_outcome;
  std::string job_kind;
};

// How far the vault is in indexing the files its index did not describe at start.
struct VaultIndexingStatus {
  bool is_indexing = false;
  std::size_t indexed = 0;
  std::size_t total = 0;
};

enum class JobStart { kStarted, kBusy, kNoThread };

struct JobStartResult {
  JobStart outcome = JobStart::kStarted;
  std::string error;  // why no thread could be made
};

class JobControl {
 public:
  explicit JobControl(DataFolders folders);
  // Over a state the caller set up (tests and fuzzing hold a job "running").
  JobControl(DataFolders folders, std::shared_ptr<JobState> state);

  // Start-up, before the server runs: the stored certificates (their signatures checked
  // with `signing_key`, which signs every new certificate; null: unsigned), then the
  // proof a previous run left behind (pending copies, the journal of a job that never
  // ended). Files the vault index does not describe (a lost index, a restored vault)
  // are summarised afterwards on a thread of their own, so the server can answer at
  // once; `index_in_background` false reads them before returning. Every entry the vault
  // log gains from then on is queued for the central record (central_record.hpp), whose
  // sender then starts.
  void open_vault(RandomSource& random, std::shared_ptr<const Ed25519Key> signing_key,
                  bool index_in_background = true);
  VaultIndexingStatus vault_indexing() const;
  // How many records wait to be sent to the organisation's receivers, and why not yet.
  CentralRecordStatus central_record_status() const;
  std::size_t central_records_waiting() const;
  // One more try for the unstored certificates before the program ends; how many are
  // still unstored.
  std::size_t store_certificates_at_exit();

  JobStartResult start_shred(ShredJobParams params);
  JobStartResult start_free_space(std::string target_folder);
  // The whole-volume wipe (volume_wipe_job.hpp); the volume is judged again at its start.
  JobStartResult start_volume_wipe(VolumeWipeParams params);
  void cancel();
  JobStatus status() const;

  // By id (the vault's history, then the unstored ones), else the last certificate.
  std::optional<SanitizationCertificate> find_certificate(std::optional<std::string_view> certificate_id) const;
  std::optional<SanitizationCertificate> last_certificate() const;
  // find_certificate and last_certificate as they are kept: a big record is only its
  // summary (no items), found at once under the lock.
  std::optional<SanitizationCertificate> find_certificate_summary(std::optional<std::string_view> certificate_id) const;
  std::optional<SanitizationCertificate> last_certificate_summary() const;
  // The whole record of a summary, shared by everyone who asks for the same record
  // while one of them still holds it (twenty downloads of one record read its file and
  // hold its items once). Nothing when its file is gone or unreadable.
  std::shared_ptr<const SanitizationCertificate> shared_whole_record(const SanitizationCertificate& found) const;
  // The vault file a summary's documents are read from, and the key its signature is
  // checked with; nothing for a record held whole (not stored) or an id that cannot
  // name a file.
  std::optional<std::filesystem::path> record_file(const SanitizationCertificate& found) const;
  std::shared_ptr<const Ed25519Key> vault_key() const;
  // The stored certificate with exactly this id, read whole from its file; nothing
  // when the history has no such record or its file cannot be read.
  std::optional<SanitizationCertificate> stored_certificate(std::string_view certificate_id) const;
  // Calls `visit` for every stored certificate's summary (no items), newest first, with
  // the lock held: keep it short and do not call back into this object.
  void visit_certificates(const std::function<void(const SanitizationCertificate&)>& visit) const;
  bool delete_certificate(std::string_view certificate_id);
  std::uint64_t purge_certificates();
  // Whether the vault is complete (vault_verification.hpp), checked with the vault's
  // signing key while no job changes it. Reads every certificate file: seconds for a
  // large vault.
  VaultVerification verify_vault() const;

 private:
  std::optional<SanitizationCertificate> whole_record(std::optional<SanitizationCertificate> found) const;
  // Marks the state running for a new job, or says it is busy. EXCLUDES: lock.
  template <typename Reset>
  bool claim(Reset reset);
  JobStartResult launch(std::function<void()> body);

  DataFolders folders_;
  std::shared_ptr<JobState> state_;  // worker threads hold it too
  std::shared_ptr<CentralRecord> central_;  // set by open_vault
  // The whole record last shared, while anyone holds it. Taken while a record is read,
  // so readers of one record arriving together wait for one reading.
  mutable std::mutex shared_lock_;
  mutable std::string shared_id_;
  mutable std::weak_ptr<const SanitizationCertificate> shared_record_;
};

}  // namespace vorn
