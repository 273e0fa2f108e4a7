// The TRIM request at the end of a shred job: `fstrim <mount point>` (Linux) or
// `defrag <drive> /L` (Windows) once per solid-state volume that held a shredded file. Its outcome is never reported;
// the job's results must not depend on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/shred_services.hpp"

namespace vorn {

// Runs a program with its arguments and waits for it; the outcome is ignored.
using ProgramRunner = std::function<void(const std::string& program, const std::vector<std::string>& arguments)>;

// Runs fstrim for each mount point of the set that is an absolute path, and defrag's
// re-trim for each that is a drive root ("C:\\"); anything else (a volume mounted in a
// folder on Windows, a network path) is skipped.
void issue_trim_requests(const TrimVolumeSet& volumes, const ProgramRunner& run_program);

// The runner used by the real job: a child process with no shell, input from
// /dev/null and its output captured and dropped.
void run_program_ignoring_outcome(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vorn
