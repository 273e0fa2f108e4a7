// JobState: the record the jobs wing shares between the control server's calls and
// the job's worker thread. Only the jobs wing touches it.
// Thread rules: every member is read and written with `lock` held, for short
// sections only (never across a dialog, a child process or a file overwrite). The
// cancel flag is the exception: jobs hold their own handle and read it lock-free.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "certificate/certificate_vault.hpp"
#include "util/progress_sink.hpp"

namespace vorn {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct JobState {
  std::mutex lock;

  std::string status_text = "Ready";
  bool is_running = false;
  double progress_pct = 0.0;
  std::uint64_t current_idx = 0;
  std::uint64_t total_items = 0;
  std::uint64_t bytes_written = 0;  // free-space fills only
  // A shred job's overwrite work: the bytes all passes of all items will write, and
  // those written so far (an item that ends early counts as done, so the two meet).
  std::uint64_t work_bytes_total = 0;
  std::uint64_t work_bytes_done = 0;
  // A shred job's follow-up wipe while it runs: the volume's mount point, and the free
  // space written of what the volume had free when it began. Empty stage: none runs.
  std::string stage;
  std::string stage_volume;
  std::uint64_t stage_bytes_done = 0;
  std::uint64_t stage_bytes_total = 0;
  double elapsed_seconds = 0.0;     // of the last finished shred job
  // Counts the jobs started by this process, so a client that started one knows when
  // the job it is watching is over even if another has started since.
  std::uint64_t job_serial = 0;
  // How the last free-space job ended: "complete", "partial", "cancelled" or
  // "not_wiped" (such a job has no certificate to say it); empty before one ends.
  std::string fill_outcome;
  // What runs (or ran last): "shred", "free_space" or "volume_wipe", so a console that
  // did not start it still shows it as what it is.
  std::string job_kind;
  std::optional<std::chrono::steady_clock::time_point> start_time;

  // One flag for the life of the process: starts clear it, cancel sets it.
  const CancelFlag cancel_flag = std::make_shared<std::atomic<bool>>(false);

  // The stored certificates and the last job's certificate.
  CertificateVault vault;
};

using SharedJobState = std::shared_ptr<JobState>;

SharedJobState create_job_state();

// A second handle to the cancel flag, for a job to read without the lock.
CancelFlag cancel_flag_handle(JobState& state);

// Seconds reported as "elapsed_seconds": time since the start while a job runs
// (0.0 without a start time), the stored duration otherwise. REQUIRES: lock held.
double reported_elapsed_seconds(const JobState& state, std::chrono::steady_clock::time_point now);

// The vault's signing key (null: none), taken under the lock for work done without it.
std::shared_ptr<const Ed25519Key> vault_signing_key(JobState& state);

// The certificate signed with the vault's key and rendered as the vault writes it, the
// lock held only to take the key: a million items take seconds to render and sign, and
// status replies must not wait for that.
RenderedCertificate render_with_vault_key(JobState& state, SanitizationCertificate certificate);

// A job's progress, written into the state under its lock.
class JobStateProgress final : public ProgressSink {
 public:
  explicit JobStateProgress(JobState& state) : state_(state) {}
  void status(std::string text) override;
  void item(std::uint64_t current, std::uint64_t total, double percent, std::string text) override;
  void work(std::uint64_t done, std::uint64_t total) override;
  void filled(std::uint64_t written, double percent, std::string text) override;

 private:
  JobState& state_;
};

}  // namespace vorn
