// The free-space job's worker thread.
#include "jobs/free_space_job.hpp"

#include <mutex>

#include "platform/thread_priority.hpp"

namespace vorn {

void run_free_space_job(const std::string& target_folder, JobState& state, const FreeSpaceServices& services) {
  {
    std::lock_guard guard(state.lock);
    state.bytes_written = 0;  // else the previous fill's figure would show
  }
  JobStateProgress progress(state);
  const FreeSpaceFill fill = fill_free_space(target_folder, progress, *cancel_flag_handle(state), services);
  std::lock_guard guard(state.lock);
  state.is_running = false;
  state.progress_pct = 100.0;
  state.status_text = free_space_end_text(target_folder, fill);
  state.fill_outcome = fill.is_complete()    ? "complete"
                       : fill.was_cancelled  ? "cancelled"
                       : fill.bytes_written  ? "partial"
                                             : "not_wiped";
}

void run_free_space_job(const std::string& target_folder, SharedJobState state,
                        const std::filesystem::path& app_data_folder) {
  platform::lower_this_thread_priority();
  run_free_space_job(target_folder, *state, system_free_space_services(app_data_folder));
}

}  // namespace vorn
