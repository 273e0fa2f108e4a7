// Start-up and shut-down steps that keep certificates from being lost.
#include "jobs/certificate_recovery.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "jobs/job_journal.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_settings.hpp"
#include "certificate/certificate_vault.hpp"
#include "engine/algorithm_catalogue.hpp"
#include "jobs/certificate_assembly.hpp"
#include "platform/journal_file.hpp"

namespace vorn {
namespace {

// The journal as a certificate. True when there was nothing to rebuild or the
// certificate is safe, i.e. the journal may go.
bool rebuild_interrupted_job(JobState& state, const DataFolders& folders, const std::string& journal_text,
                             RandomSource& random) {
  const std::optional<InterruptedJob> job = read_job_journal(journal_text);
  if (!job) return true;  // it never got past its first line: nothing was touched
  // Stopped between storing its certificate and removing the journal: the job ended,
  // and a second record of it would count it twice.
  std::error_code error;
  if (is_valid_certificate_id(job->certificate_id) &&
      std::filesystem::is_regular_file(folders.certificates / certificate_file_name(job->certificate_id), error)) {
    return true;
  }
  const CertificateSettings settings = load_certificate_settings(folders.app_data);
  // Dated at its last sign of life: that is when the job ended, as far as anyone knows.
  SanitizationCertificate record = build_certificate(job->summary, get_algorithm(job->algorithm_id), settings,
                                                     job->last_activity, random, current_runner_identity());
  if (job->volume) {
    // A volume wipe's record names its volume and the stage the interruption cut.
    record.volume = job->volume;
    record.compliance_statement += " The volume's free space: " + job->volume->free_space_outcome + ".";
  }
  // Checked as the record is rebuilt: what the volume keeps now is what it kept then, or less.
  add_retained_copies(record, job->summary.mount_point, system_retained_copies_probe());
  RenderedCertificate certificate = render_with_vault_key(state, std::move(record));
  std::lock_guard guard(state.lock);
  return store_certificate(state.vault, folders.certificates, std::move(certificate), settings.retention_policy,
                           pending_copy_places(folders));
}

}  // namespace

PendingCopyPlaces pending_copy_places(const DataFolders& folders) {
  return PendingCopyPlaces{folders.pending, folders.pending_temp_name};
}

void recover_certificates_at_start(JobState& state, const DataFolders& folders, RandomSource& random) {
  const CertificateSettings settings = load_certificate_settings(folders.app_data);
  {
    std::lock_guard guard(state.lock);
    recover_pending_certificates(state.vault, folders.certificates, settings.retention_policy,
                                 pending_copy_places(folders));
  }

  Result<std::optional<platform::JournalFile>> claimed = platform::JournalFile::claim_existing(folders.job_journal);
  if (!claimed.is_ok() || !claimed.value()) return;
  platform::JournalFile& journal = *claimed.value();
  const Result<std::string> text = journal.read_all();
  if (text.is_ok() && rebuild_interrupted_job(state, folders, text.value(), random)) (void)journal.remove();
}

std::size_t store_certificates_at_exit(JobState& state, const DataFolders& folders) {
  const CertificateSettings settings = load_certificate_settings(folders.app_data);
  std::lock_guard guard(state.lock);
  if (state.vault.unstored.empty()) return 0;
  return store_unstored_certificates(state.vault, folders.certificates, settings.retention_policy,
                                     pending_copy_places(folders));
}

}  // namespace vorn
