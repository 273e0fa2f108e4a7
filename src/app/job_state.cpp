// Creation and small read helpers of the shared job state.
#include "app/job_state.hpp"

namespace vorn {

SharedJobState create_job_state() { return std::make_shared<JobState>(); }

CancelFlag cancel_flag_handle(JobState& state) { return state.cancel_flag; }

double reported_elapsed_seconds(const JobState& state, std::chrono::steady_clock::time_point now) {
  if (!state.is_running) return state.elapsed_seconds;
  if (!state.start_time) return 0.0;
  return std::chrono::duration<double>(now - *state.start_time).count();
}

}  // namespace vorn
