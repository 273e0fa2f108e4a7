// The free-space job's worker thread: one fill of the volume that holds the target
// folder, then the end of the job with a status line that says what was done.
#pragma once

#include <filesystem>
#include <string>

#include "jobs/job_state.hpp"
#include "storage/free_space_fill.hpp"

namespace vorn {

// EXCLUDES: state.lock.
void run_free_space_job(const std::string& target_folder, JobState& state, const FreeSpaceServices& services);

// With this machine's volumes and file system; the part list is kept in the data
// folder while the fill runs.
void run_free_space_job(const std::string& target_folder, SharedJobState state,
                        const std::filesystem::path& app_data_folder);

}  // namespace vorn
