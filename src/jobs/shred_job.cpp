// The shred job's worker thread: the end-of-job update and the vault's store happen
// in one locked section, so "has_certificate" turns true as "is_running" turns false;
// the certificate is written from the run's results and signed under temporary names
// before it, without the lock, so the section itself only renames the files into place.
#include "jobs/shred_job.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include "engine/shred_services.hpp"
#include "jobs/certificate_recovery.hpp"
#include "jobs/job_journal.hpp"
#include "jobs/run_certificate.hpp"
#include "platform/memory_release.hpp"
#include "platform/thread_priority.hpp"
#include "storage/free_space_fill.hpp"
#include "util/size_text.hpp"

namespace vorn {
namespace {

// The follow-up wipe is a stage of its own: while it runs the status names its volume
// and its bytes of that volume's free space, since the overwrite figures are complete by
// then and the fill's own line names a device word of the disk it guessed.
class FollowUpStageProgress final : public ProgressSink {
 public:
  FollowUpStageProgress(JobState& state, ProgressSink& job, std::string volume, std::uint64_t free_bytes)
      : state_(state), job_(job), volume_(std::move(volume)), free_bytes_(free_bytes) {
    std::lock_guard guard(state_.lock);
    state_.stage = "follow_up_wipe";
    state_.stage_volume = volume_;
    state_.stage_bytes_done = 0;
    state_.stage_bytes_total = free_bytes_;
  }
  ~FollowUpStageProgress() override {
    std::lock_guard guard(state_.lock);
    state_.stage.clear();
  }
  FollowUpStageProgress(const FollowUpStageProgress&) = delete;
  FollowUpStageProgress& operator=(const FollowUpStageProgress&) = delete;

  void status(std::string text) override { job_.status(std::move(text)); }
  void item(std::uint64_t current, std::uint64_t total, double percent, std::string text) override {
    job_.item(current, total, percent, std::move(text));
  }
  void work(std::uint64_t done, std::uint64_t total) override { job_.work(done, total); }
  void filled(std::uint64_t written, double percent, std::string) override {
    // A volume that gained free space meanwhile may take more than it had at the start.
    const std::uint64_t total = std::max(free_bytes_, written);
    {
      std::lock_guard guard(state_.lock);
      state_.stage_bytes_done = written;
      state_.stage_bytes_total = total;
    }
    job_.filled(written, total > 0 ? static_cast<double>(written) / static_cast<double>(total) * 100.0 : percent,
                "Follow-up wipe of the free space of " + volume_ + ": " + format_size(written) +
                    (free_bytes_ > 0 ? " of " + format_size(total) : std::string()) + " written...");
  }

 private:
  JobState& state_;
  ProgressSink& job_;
  const std::string volume_;
  const std::uint64_t free_bytes_;
};

}  // namespace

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
  add_retained_copies(head, summary.mount_point, system_retained_copies_probe());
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
    services.wipe_free_space = [&folders, &state](const std::string& folder, ProgressSink& progress,
                                                  const std::atomic<bool>& cancel) {
      FreeSpaceServices wipe = system_free_space_services(folders.app_data);
      // To the very end: a block left unwritten may be one the passes left behind.
      wipe.limits.stop_free_bytes = 0;
      std::optional<VolumeEntry> volume;
      if (const Result<std::vector<VolumeEntry>> volumes = wipe.list_volumes(); volumes.is_ok()) {
        volume = find_volume(volumes.value(), folder);
      }
      FollowUpStageProgress stage(*state, progress, volume ? volume->mount_point : folder,
                                  volume ? volume->free_bytes : 0);
      FreeSpaceFill fill = fill_free_space(folder, stage, cancel, wipe);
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
