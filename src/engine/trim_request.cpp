// fstrim stands where the original platform ran its defragmenter's re-trim option.
#include "engine/trim_request.hpp"

#include <chrono>

#include "platform/child_process.hpp"

namespace vorn {
namespace {

// fstrim of a large, fragmented volume can take minutes; a hung one must not hold
// the job forever.
constexpr std::chrono::minutes kTrimTimeLimit{30};

}  // namespace

void issue_trim_requests(const TrimVolumeSet& volumes, const ProgramRunner& run_program) {
  for (const std::string& mount_point : volumes) {
    if (!mount_point.starts_with('/')) continue;
    run_program("fstrim", {mount_point});
  }
}

void run_program_ignoring_outcome(const std::string& program, const std::vector<std::string>& arguments) {
  (void)platform::run_program(program, arguments, kTrimTimeLimit);
}

}  // namespace vorn
