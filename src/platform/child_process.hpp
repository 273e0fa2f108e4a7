// Running a system program as a child process: no shell, standard input from
// /dev/null, standard output and standard error captured, and a time limit after
// which the child is killed. Safe to call from any thread; blocks until the child ends.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "util/status.hpp"

namespace vorn::platform {

struct ChildOutcome {
  int exit_code = -1;       // -1 when the child ended by a signal
  bool timed_out = false;   // killed because it outlived the time limit
  std::string standard_output;
  std::string standard_error;
};

// Runs `program` (found through PATH) with `arguments`, each passed as one
// argument. Fails only when the child cannot be started. Each captured stream
// keeps at most `max_output_bytes`; the rest is read and dropped.
Result<ChildOutcome> run_program(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds time_limit, std::size_t max_output_bytes = 1 << 20);

}  // namespace vorn::platform
