// JobState: the one record shared by the control server and the worker threads.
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
#include <vector>

#include "certificate/certificate_record.hpp"

namespace vorn {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct JobState {
  std::mutex lock;

  std::string status_text = "Ready";
  bool is_running = false;
  double progress_pct = 0.0;
  std::uint64_t current_idx = 0;
  std::uint64_t total_items = 0;
  std::uint64_t bytes_written = 0;  // free-space job only
  // A shred job's overwrite work: the bytes all passes of all items will write, and
  // those written so far (an item that ends early counts as done, so the two meet).
  std::uint64_t work_bytes_total = 0;
  std::uint64_t work_bytes_done = 0;
  double elapsed_seconds = 0.0;     // of the last finished shred job
  std::optional<std::chrono::steady_clock::time_point> start_time;

  // One flag for the life of the process: starts clear it, cancel sets it.
  const CancelFlag cancel_flag = std::make_shared<std::atomic<bool>>(false);

  // The vault's members: newest certificate first, and the last job's certificate.
  std::vector<SanitizationCertificate> history;
  std::optional<SanitizationCertificate> last_certificate;
  // Certificates whose vault file could not be written yet, oldest first. They are
  // never in the history list (it holds only what is on disk) and are tried again
  // at the next job, at shut-down and, from their pending copies, at the next start.
  std::vector<SanitizationCertificate> unstored;
  // Whether the last certificate's file is in the vault; and, when something the
  // operator must know went wrong with storing, what (empty otherwise).
  bool is_last_certificate_stored = false;
  std::string certificate_warning;
};

using SharedJobState = std::shared_ptr<JobState>;

SharedJobState create_job_state();

// A second handle to the cancel flag, for a job to read without the lock.
CancelFlag cancel_flag_handle(JobState& state);

// Seconds reported as "elapsed_seconds": time since the start while a job runs
// (0.0 without a start time), the stored duration otherwise. REQUIRES: lock held.
double reported_elapsed_seconds(const JobState& state, std::chrono::steady_clock::time_point now);

}  // namespace vorn
