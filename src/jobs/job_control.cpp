// The jobs wing's door: start, cancel, status and the vault, each in one short
// locked section.
#include "jobs/job_control.hpp"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "certificate/certificate_json.hpp"
#include "jobs/certificate_recovery.hpp"
#include "jobs/free_space_job.hpp"
#include "jobs/job_state.hpp"
#include "jobs/shred_job.hpp"
#include "platform/thread_priority.hpp"

namespace vorn {

JobControl::JobControl(DataFolders folders) : JobControl(std::move(folders), create_job_state()) {}

JobControl::JobControl(DataFolders folders, std::shared_ptr<JobState> state)
    : folders_(std::move(folders)), state_(std::move(state)) {}

namespace {

// Summarises the waiting vault files one at a time, each read without the lock (a big
// record takes a while) and taken into the history under it, so a job storing its
// certificate meanwhile is listed once and nothing found at start is lost.
void index_waiting_files(const std::shared_ptr<JobState>& state, const std::filesystem::path& folder) {
  std::uint64_t serial_at_start = 0;
  {
    std::lock_guard guard(state->lock);
    serial_at_start = state->job_serial;
  }
  for (;;) {
    std::optional<platform::FolderEntry> next;
    {
      std::lock_guard guard(state->lock);
      next = next_waiting_file(state->vault);
    }
    if (!next) return;
    const Result<SanitizationCertificate> summary = summarise_vault_file(folder, *next);
    std::lock_guard guard(state->lock);
    if (!take_indexed_summary(state->vault, folder, *next, summary)) continue;
    // No job since start: the last certificate is the newest, as a start that read them all gives it.
    CertificateVault& vault = state->vault;
    if (state->job_serial == serial_at_start && vault.unstored.empty()) {
      vault.last_certificate.reset();
      if (!vault.history.empty()) vault.last_certificate = vault.history.front();
      vault.is_last_certificate_stored = vault.last_certificate.has_value();
    }
    return;
  }
}

}  // namespace

void JobControl::open_vault(RandomSource& random, std::shared_ptr<const Ed25519Key> signing_key,
                            bool index_in_background) {
  central_ = std::make_shared<CentralRecord>(
      folders_.app_data, VaultFiles{folders_.certificates, folders_.vault_log, folders_.vault_checkpoint});
  {
    std::lock_guard guard(state_->lock);
    state_->vault.log.on_appended = [central = central_](const AppendedVaultEntries& appended) {
      central->on_appended(appended);
    };
    state_->vault.signing_key = std::move(signing_key);
    state_->vault.index_file = folders_.vault_index;
    state_->vault.log.log_file = folders_.vault_log;
    state_->vault.log.checkpoint_file = folders_.vault_checkpoint;
    begin_loading_vault(state_->vault, folders_.certificates);
  }
  recover_certificates_at_start(*state_, folders_, random);
  (void)central_->start();
  if (!index_in_background) {
    index_waiting_files(state_, folders_.certificates);
    return;
  }
  try {
    std::thread([state = state_, folder = folders_.certificates] {
      platform::lower_this_thread_priority();
      index_waiting_files(state, folder);
    }).detach();
  } catch (const std::system_error&) {
    index_waiting_files(state_, folders_.certificates);  // no thread: the start waits for it, as it used to
  }
}

VaultIndexingStatus JobControl::vault_indexing() const {
  std::lock_guard guard(state_->lock);
  const VaultIndexing& indexing = state_->vault.indexing;
  return {!indexing.waiting.empty(), indexing.indexed, indexing.total};
}

CentralRecordStatus JobControl::central_record_status() const {
  return central_ ? central_->status() : CentralRecordStatus{};
}

std::size_t JobControl::central_records_waiting() const { return central_ ? central_->waiting() : 0; }

// The vorn:: prefix matters: inside the class the plain name would find this method, not the free
// function.
std::size_t JobControl::store_certificates_at_exit() { return vorn::store_certificates_at_exit(*state_, folders_); }

template <typename Reset>
bool JobControl::claim(Reset reset) {
  std::lock_guard guard(state_->lock);
  if (state_->is_running) return false;
  state_->is_running = true;
  state_->cancel_flag->store(false);
  ++state_->job_serial;
  state_->fill_outcome.clear();
  state_->stage.clear();
  state_->stage_volume.clear();
  state_->stage_bytes_done = 0;
  state_->stage_bytes_total = 0;
  reset(*state_);
  return true;
}

// Call only after claim returned true. On success is_running is still true when this returns,
// since only a failed start is undone here.
JobStartResult JobControl::launch(std::function<void()> body) {
  try {
    // Nobody joins a detached thread, so the body must own what it uses: callers capture the
    // shared state and copies of the folders, never `this`. std::function also needs a copyable
    // body, which a captured unique_ptr would prevent.
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    // Undoes the claim; otherwise every later start would be answered kBusy. The counters keep the
    // values the reset gave them.
    std::lock_guard guard(state_->lock);
    state_->is_running = false;
    state_->status_text = "Ready";
    return {JobStart::kNoThread, error.what()};
  }
  return {};
}

JobStartResult JobControl::start_shred(ShredJobParams params) {
  const std::size_t targets = params.paths.size();
  const bool claimed = claim([targets](JobState& state) {
    state.progress_pct = 0.0;
    state.current_idx = 0;
    state.total_items = targets;
    state.work_bytes_total = 0;
    state.work_bytes_done = 0;
    state.bytes_written = 0;  // else the previous free-space job's figure would show
    state.vault.last_certificate.reset();
    state.start_time = std::chrono::steady_clock::now();
    state.elapsed_seconds = 0.0;
    state.status_text = "Shredding in progress...";
    state.job_kind = "shred";
  });
  if (!claimed) return {JobStart::kBusy, {}};
  std::shared_ptr<JobJournal> journal = start_job_journal(params, folders_);
  JobStartResult started = launch([params = std::move(params), state = state_, folders = folders_, journal]() mutable {
    run_shred_job(std::move(params), state, folders, std::move(journal));
  });
  if (started.outcome != JobStart::kStarted && journal) journal->discard();  // it never ran
  return started;
}

JobStartResult JobControl::start_free_space(std::string target_folder) {
  const bool claimed = claim([](JobState& state) {
    state.bytes_written = 0;
    state.status_text = "Wiping unallocated free space...";
    state.job_kind = "free_space";
  });
  if (!claimed) return {JobStart::kBusy, {}};
  return launch([target = std::move(target_folder), state = state_, app_data = folders_.app_data] {
    run_free_space_job(target, state, app_data);
  });
}

JobStartResult JobControl::start_volume_wipe(VolumeWipeParams params) {
  const bool claimed = claim([](JobState& state) {
    state.progress_pct = 0.0;
    state.current_idx = 0;
    state.total_items = 0;
    state.work_bytes_total = 0;
    state.work_bytes_done = 0;
    state.bytes_written = 0;
    state.vault.last_certificate.reset();
    state.start_time = std::chrono::steady_clock::now();
    state.elapsed_seconds = 0.0;
    state.status_text = "Volume sanitization starting...";
    state.job_kind = "volume_wipe";
  });
  if (!claimed) return {JobStart::kBusy, {}};
  return launch([params = std::move(params), state = state_, folders = folders_]() mutable {
    run_volume_wipe_job(std::move(params), state, folders);
  });
}

// Only raises the flag and does not wait for the worker. Until is_running is cleared, a new start
// still gets kBusy.
void JobControl::cancel() {
  std::lock_guard guard(state_->lock);
  state_->cancel_flag->store(true);
}

JobStatus JobControl::status() const {
  std::lock_guard guard(state_->lock);
  const JobState& s = *state_;
  JobStatus status;
  status.is_running = s.is_running;
  status.progress_pct = s.progress_pct;
  status.current_idx = s.current_idx;
  status.total_items = s.total_items;
  status.status_text = s.status_text;
  status.bytes_written = s.bytes_written;
  status.elapsed_seconds = reported_elapsed_seconds(s, std::chrono::steady_clock::now());
  status.has_certificate = s.vault.last_certificate.has_value();
  status.is_certificate_stored = status.has_certificate && s.vault.is_last_certificate_stored;
  status.certificate_warning = s.vault.certificate_warning;
  status.certificates_unstored = s.vault.unstored.size();
  status.work_bytes_total = s.work_bytes_total;
  status.work_bytes_done = s.work_bytes_done;
  status.stage = s.stage;
  status.stage_volume = s.stage_volume;
  status.stage_bytes_done = s.stage_bytes_done;
  status.stage_bytes_total = s.stage_bytes_total;
  status.job_serial = s.job_serial;
  if (s.vault.last_certificate) status.certificate_id = s.vault.last_certificate->certificate_id;
  status.fill_outcome = s.fill_outcome;
  status.job_kind = s.job_kind;
  return status;
}

// A summary becomes the whole record from its file, read without the lock: a big
// record must not hold up the status replies. Nothing when the file is gone or no
// longer reads as a certificate.
std::optional<SanitizationCertificate> JobControl::whole_record(std::optional<SanitizationCertificate> found) const {
  if (!found || !found->is_summary) return found;
  // The local shared_ptr keeps the key alive while the read uses the raw pointer.
  const std::shared_ptr<const Ed25519Key> key = vault_signing_key(*state_);
  Result<SanitizationCertificate> record = read_stored_certificate(folders_.certificates, found->certificate_id, key.get());
  // A certificate deleted between the caller's lookup and this read can end here too.
  if (!record.is_ok()) return std::nullopt;
  return std::move(record).value();
}

std::optional<SanitizationCertificate> JobControl::find_certificate(
    std::optional<std::string_view> certificate_id) const {
  return whole_record(find_certificate_summary(certificate_id));
}

std::optional<SanitizationCertificate> JobControl::stored_certificate(std::string_view certificate_id) const {
  std::optional<SanitizationCertificate> found;
  {
    std::lock_guard guard(state_->lock);
    // Walks the history itself instead of using find_certificate, which also looks among the
    // unstored ones and can fall back to the last certificate.
    for (const SanitizationCertificate& record : list_certificates(state_->vault)) {
      if (record.certificate_id == certificate_id) {
        found = record;
        break;
      }
    }
  }
  return whole_record(std::move(found));
}

std::optional<SanitizationCertificate> JobControl::last_certificate() const {
  return whole_record(last_certificate_summary());
}

std::optional<SanitizationCertificate> JobControl::find_certificate_summary(
    std::optional<std::string_view> certificate_id) const {
  std::lock_guard guard(state_->lock);
  return vorn::find_certificate(state_->vault, certificate_id);
}

std::optional<SanitizationCertificate> JobControl::last_certificate_summary() const {
  std::lock_guard guard(state_->lock);
  return state_->vault.last_certificate;
}

std::shared_ptr<const SanitizationCertificate> JobControl::shared_whole_record(
    const SanitizationCertificate& found) const {
  if (!found.is_summary) return std::make_shared<const SanitizationCertificate>(found);
  std::lock_guard guard(shared_lock_);
  if (shared_id_ == found.certificate_id) {
    if (std::shared_ptr<const SanitizationCertificate> held = shared_record_.lock()) return held;
  }
  std::optional<SanitizationCertificate> whole = whole_record(found);
  if (!whole) return nullptr;
  auto record = std::make_shared<const SanitizationCertificate>(std::move(*whole));
  shared_id_ = found.certificate_id;
  shared_record_ = record;
  return record;
}

std::optional<std::filesystem::path> JobControl::record_file(const SanitizationCertificate& found) const {
  if (!found.is_summary || !is_valid_certificate_id(found.certificate_id)) return std::nullopt;
  return folders_.certificates / certificate_file_name(found.certificate_id);
}

std::shared_ptr<const Ed25519Key> JobControl::vault_key() const { return vault_signing_key(*state_); }

// A slow `visit` holds up status, cancel and the claim of a new job as well.
void JobControl::visit_certificates(const std::function<void(const SanitizationCertificate&)>& visit) const {
  std::lock_guard guard(state_->lock);
  for (const SanitizationCertificate& certificate : list_certificates(state_->vault)) visit(certificate);
}

bool JobControl::delete_certificate(std::string_view certificate_id) {
  std::lock_guard guard(state_->lock);
  // Unlike the reads, the folder work happens under the lock, so no other caller of this class
  // sees the vault halfway through the change.
  return vorn::delete_certificate(state_->vault, folders_.certificates, certificate_id);
}

VaultVerification JobControl::verify_vault() const {
  std::lock_guard guard(state_->lock);
  // Under the lock: an append between reading the log and its checkpoint would read as a gap.
  return vorn::verify_vault({folders_.certificates, folders_.vault_log, folders_.vault_checkpoint},
                            state_->vault.signing_key.get());
}

std::uint64_t JobControl::purge_certificates() {
  std::lock_guard guard(state_->lock);
  return vorn::purge_certificates(state_->vault, folders_.certificates);
}

}  // namespace vorn
