// The real services of a shred job. Kept apart so tests of the run never pull in
// the machine's policy and volume list.
#include "engine/shred_run.hpp"
#include "engine/shred_services.hpp"
#include "engine/trim_request.hpp"

namespace vorn {

ShredServices system_shred_services() {
  ShredServices services;
  services.check_target = [](std::string_view path) { return check_target(path); };
  services.detect_storage_profile = [](std::string_view path) { return detect_storage_profile(path); };
  services.issue_trim = [](const TrimVolumeSet& volumes) { issue_trim_requests(volumes, run_program_ignoring_outcome); };
  services.file_system = &platform::system_file_system();
  services.random = &system_random();
  services.monotonic_now = [] { return std::chrono::steady_clock::now(); };
  services.utc_now = [] { return std::chrono::system_clock::now(); };
  return services;
}

ShredRunSummary run_shred(const ShredJobParams& params, JobState& job_state) {
  return run_shred(params, job_state, system_shred_services());
}

}  // namespace vorn
