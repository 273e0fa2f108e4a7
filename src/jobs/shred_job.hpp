// The shred job's worker thread: lets the engine run with a journal listening, turns
// its summary into a sealed certificate, and publishes the end of the job and the
// certificate in the shared job state under one lock.
#pragma once

#include <filesystem>
#include <memory>

#include "app/data_folders.hpp"
#include "certificate/certificate_vault.hpp"
#include "engine/shred_types.hpp"
#include "jobs/certificate_assembly.hpp"
#include "jobs/job_journal.hpp"
#include "jobs/job_state.hpp"

namespace vorn {

// Everything after the engine: loads the settings, builds the certificate and, under
// one lock, stores the certificate by the retention policy, removes `journal` once the
// certificate is kept, and only then ends the job. True
// when the certificate is on disk (vault or pending copy) or memory-only by the
// operator's choice; false when it lives only in memory against that choice.
// EXCLUDES: state.lock.
bool finish_shred_job(JobState& state, ShredRunSummary summary, const SanitizationAlgorithm& algorithm,
                      const std::filesystem::path& app_data_folder, const std::filesystem::path& certificate_folder,
                      SystemTime now, RandomSource& random, const RunnerIdentity& identity,
                      const PendingCopyPlaces& pending = {}, JobJournal* journal = nullptr);

// The job's journal (a shred job's or a volume wipe's), begun before the job is
// reported started, its paths masked when the settings mask them; nothing when it
// cannot be made, and nothing with "ghost" retention: no record of such a job is
// written, so none survives a crash either.
std::unique_ptr<JobJournal> start_job_journal(const ShredJobParams& params, const DataFolders& folders);

// The worker thread's body: run_shred with the job journal listening, then
// finish_shred_job with the clock, the system's random generator and identity; the
// journal goes once the certificate is safe.
void run_shred_job(ShredJobParams params, SharedJobState state, DataFolders folders,
                   std::shared_ptr<JobJournal> journal);

}  // namespace vorn
