// Creation, small read helpers, the certificate's rendering before the store and the
// progress writer of the shared job state.
#include "jobs/job_state.hpp"

#include <utility>

namespace vorn {

SharedJobState create_job_state() { return std::make_shared<JobState>(); }

// The pointer is const and never reseated, so copying it needs no lock, and the copy keeps the
// flag alive even after the state is gone.
CancelFlag cancel_flag_handle(JobState& state) { return state.cancel_flag; }

double reported_elapsed_seconds(const JobState& state, std::chrono::steady_clock::time_point now) {
  if (!state.is_running) return state.elapsed_seconds;
  // A running job without a start time reports zero, since dereferencing the empty optional would
  // be undefined.
  if (!state.start_time) return 0.0;
  return std::chrono::duration<double>(now - *state.start_time).count();
}

// Returns an owning copy, so the key outlives the lock even if the vault's pointer is replaced
// meanwhile.
std::shared_ptr<const Ed25519Key> vault_signing_key(JobState& state) {
  std::lock_guard guard(state.lock);
  return state.vault.signing_key;
}

RenderedCertificate render_with_vault_key(JobState& state, SanitizationCertificate certificate) {
  // The temporary handle lives until the full expression ends, so the raw pointer stays valid
  // throughout rendering. Callers must not hold the lock: the mutex is not recursive.
  return render_for_vault(std::move(certificate), vault_signing_key(state).get());
}

void JobStateProgress::status(std::string text) {
  std::lock_guard guard(state_.lock);
  state_.status_text = std::move(text);
}

void JobStateProgress::item(std::uint64_t current, std::uint64_t total, double percent, std::string text) {
  std::lock_guard guard(state_.lock);
  state_.current_idx = current;
  state_.total_items = total;
  state_.progress_pct = percent;
  state_.status_text = std::move(text);
}

void JobStateProgress::work(std::uint64_t done, std::uint64_t total) {
  std::lock_guard guard(state_.lock);
  state_.work_bytes_done = done;
  state_.work_bytes_total = total;
}

// Leaves the item counters as they were.
void JobStateProgress::filled(std::uint64_t written, double percent, std::string text) {
  std::lock_guard guard(state_.lock);
  state_.bytes_written = written;
  state_.progress_pct = percent;
  state_.status_text = std::move(text);
}

}  // namespace vorn
