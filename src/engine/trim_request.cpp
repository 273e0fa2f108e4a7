#include "engine/trim_request.hpp"

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/child_process.hpp"

namespace vorn {
namespace {

// A re-trim of a large, fragmented volume can take minutes; a hung one must not hold
// the job forever.
constexpr std::chrono::minutes kTrimTimeLimit{30};

// "C:\\" and "e:" give their drive letter and colon, keeping its case; a volume
// mounted in a folder or a network path gives nothing.
std::optional<std::string> drive_of(std::string_view mount_point) {
  while (!mount_point.empty() && (mount_point.back() == '\\' || mount_point.back() == '/')) mount_point.remove_suffix(1);
  while (!mount_point.empty() && mount_point.back() == ':') mount_point.remove_suffix(1);
  if (mount_point.size() != 1) return std::nullopt;
  const char letter = mount_point[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return std::nullopt;
  return std::string(1, letter) + ":";
}

}  // namespace

// Linux mount points are absolute paths and Windows' are drives, so the form of the
// mount point picks the program: fstrim, or defrag's re-trim option.
void issue_trim_requests(const TrimVolumeSet& volumes, const ProgramRunner& run_program) {
  for (const std::string& mount_point : volumes) {
    if (mount_point.starts_with('/')) {
      run_program("fstrim", {mount_point});
    } else if (std::optional<std::string> drive = drive_of(mount_point)) {
      run_program("defrag", {*drive, "/L"});
    }
  }
}

void run_program_ignoring_outcome(const std::string& program, const std::vector<std::string>& arguments) {
  (void)platform::run_program(program, arguments, kTrimTimeLimit);
}

}  // namespace vorn
