// Keeping every job's proof across failures: at start-up the pending copies of
// certificates a previous run could not store are stored, and a job journal left by
// a job that never ended becomes that job's certificate; at shut-down the unstored
// certificates get one more try. Run at start-up before the server starts; at
// shut-down from the thread that ends the program.
#pragma once

#include "app/data_folders.hpp"
#include "jobs/job_state.hpp"
#include "certificate/certificate_vault.hpp"
#include "util/secure_random.hpp"

namespace vorn {

PendingCopyPlaces pending_copy_places(const DataFolders& folders);

// After load_vault. A journal another live process holds is left alone. The
// interrupted job's certificate is stored like any job's (retention policy
// included) and becomes the last certificate; the journal goes once the
// certificate is on disk somewhere. EXCLUDES: lock.
void recover_certificates_at_start(JobState& state, const DataFolders& folders, RandomSource& random);

// One more try for the unstored certificates before the program ends. Returns how
// many are still unstored. EXCLUDES: lock.
std::size_t store_certificates_at_exit(JobState& state, const DataFolders& folders);

}  // namespace vorn
