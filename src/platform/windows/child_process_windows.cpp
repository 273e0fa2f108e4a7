// Child processes on Windows: not built yet (CreateProcessW with pipes comes next).
#include "platform/child_process.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

Result<ChildOutcome> run_program(const std::string& program, const std::vector<std::string>& /*arguments*/,
                                 std::chrono::milliseconds /*time_limit*/, std::size_t /*max_output_bytes*/) {
  return not_supported_yet("running a program (" + program + ")");
}

}  // namespace vorn::platform
