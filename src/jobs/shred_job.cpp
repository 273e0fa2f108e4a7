// The shred job's worker thread: the end-of-job update and the vault's store happen
// in one locked section, so "has_certificate" turns true as "is_running" turns false;
// the certificate is written from the run's results and signed under temporary names
// before it, without the lock, so the section itself only renames the files into place.
#include "jobs/shred_job.hpp"

#include <mutex>

#include "engine/shred_services.hpp"
#include "jobs/certificate_recovery.hpp"
#include "jobs/job_journal.hpp"
#include "jobs/run_certificate.hpp"
#include "platform/memory_release.hpp"
#include "platform/thread_priority.hpp"
#include "storage/free_space_fill.hpp"

namespace vorn {

bool finish_shred_job(JobState& state, ShredRunSummary summary, const SanitizationAlgorithm& algorithm,
                      const std::filesystem::path& app_data_folder, const std::filesystem::path& certificate_folder,
                      SystemTime now, RandomSource& random, const RunnerIdentity& identity,
                      const PendingCopyPlaces& pending, JobJournal* journal) {
  const CertificateSettings settings = load_certificate_settings(app_data_folder);
  const double seconds = summary.duration_seconds;
  const bool was_cancelled = summary.was_cancelled;
  // The run's work list is gone by now; its pages go back before the certificate is made.
  platform::release_free_memory();
  SanitizationCertificate head = certificate_head(summary, algorithm, settings, now, random, identity);
  RenderedCertificate certificate =
      render_run_certificate(state, std::move(head), summary.items, settings, identity, certificate_folder);

  if (journal) journal->certificate_made(certificate.certificate.certificate_id);
  std::lock_guard guard(state.lock);
  const bool is_kept = store_certificate(state.vault, certificate_folder, std::move(certificate), settings.retention_policy,
                                        pending);
  // Before the job reads as ended: a stop right after that must not leave a journal
  // that the next start would rebuild into a second record of this job.
  if (journal && is_kept) journal->discard();
  state.is_running = false;
  state.progress_pct = 100.0;
  state.elapsed_seconds = seconds;
  state.status_text = was_cancelled ? "Sanitization cancelled." : "Sanitization complete.";
  if (settings.retention_policy != "ghost" && !state.vault.is_last_certificate_stored) {
    state.status_text += " The certificate could not be stored: download it now.";
  }
  return is_kept;
}

std::unique_ptr<JobJournal> start_job_journal(const ShredJobParams& params, const DataFolders& folders) {
  const CertificateSettings settings = load_certificate_settings(folders.app_data);
  if (settings.retention_policy == "ghost") return nullptr;
  JournalPaths paths{settings.mask_paths, current_runner_identity().home_folder};
  return JobJournal::create(folders.job_journal, params, [] { return std::chrono::system_clock::now(); },
                            std::move(paths));
}

void run_shred_job(ShredJobParams params, SharedJobState state, DataFolders folders,
                   std::shared_ptr<JobJournal> journal) {
  platform::lower_this_thread_priority();
  {
    const auto utc_now = [] { return std::chrono::system_clock::now(); };
    ShredServices services = system_shred_services();
    services.spool_folder = folders.app_data;
    services.observer = journal.get();
    services.wipe_free_space = [&folders](const std::string& folder, ProgressSink& progress,
                                          const std::atomic<bool>& cancel) {
      FreeSpaceServices wipe = system_free_space_services(folders.app_data);
      // To the very end: a block left unwritten may be one the passes left behind.
      wipe.limits.stop_free_bytes = 0;
      FreeSpaceFill fill = fill_free_space(folder, progress, cancel, wipe);
      note_unreached_reserve(fill, folder);
      return fill;
    };
    JobStateProgress progress(*state);
    ShredRunSummary summary = run_shred(params, progress, *cancel_flag_handle(*state), services);
    // Unless the certificate is kept, the journal stays as the job's only record on
    // disk; the next start rebuilds a certificate from it.
    finish_shred_job(*state, std::move(summary), params.algorithm, folders.app_data, folders.certificates, utc_now(),
                     system_random(), current_runner_identity(), pending_copy_places(folders), journal.get());
    journal.reset();
  }
  // The run's item lists are gone; only the certificate's compact items stay.
  platform::release_free_memory();
}

}  // namespace vorn
