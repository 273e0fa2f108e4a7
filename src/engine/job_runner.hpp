// The shred job runner: the worker thread's body. Lets the engine run, turns its
// summary and the operator's settings into a sealed certificate, and publishes the
// end of the job and the certificate in the shared job state under one lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/data_folders.hpp"
#include "app/job_state.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/certificate_record.hpp"
#include "certificate/certificate_settings.hpp"
#include "engine/shred_types.hpp"
#include "util/secure_random.hpp"
#include "util/utc_time.hpp"

namespace vorn {

// Who and where, as the system tells it; each may be missing.
struct RunnerIdentity {
  std::optional<std::string> computer_name;  // $COMPUTERNAME
  std::optional<std::string> host_name;      // the machine's host name
  std::optional<std::string> user_name;      // the signed-in user's name
  std::optional<std::string> home_folder;    // $HOME, for path masking
};

RunnerIdentity current_runner_identity();

// The certificate of a finished run, `now` being the end of the job. Pure apart from
// the 6 bytes drawn from `random` for the id.
SanitizationCertificate build_certificate(const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
                                          const CertificateSettings& settings, SystemTime now, RandomSource& random,
                                          const RunnerIdentity& identity);

// Everything after the engine: loads the settings, builds the certificate and, under
// one lock, ends the job and stores the certificate by the retention policy. True
// when the certificate is on disk (vault or pending copy) or memory-only by the
// operator's choice; false when it lives only in memory against that choice.
// EXCLUDES: state.lock.
bool finish_shred_job(JobState& state, const ShredRunSummary& summary, const SanitizationAlgorithm& algorithm,
                      const std::filesystem::path& app_data_folder, const std::filesystem::path& certificate_folder,
                      SystemTime now, RandomSource& random, const RunnerIdentity& identity,
                      const PendingCopyPlaces& pending = {});

// The worker thread's body: run_shred with a job journal listening, then
// finish_shred_job with the clock, the system's random generator and identity; the
// journal goes once the certificate is safe.
void run_shred_job(ShredJobParams params, SharedJobState state, DataFolders folders);

}  // namespace vorn
