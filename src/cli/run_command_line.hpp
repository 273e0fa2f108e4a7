// The command line's entry: the verb read, the stop signals taken, the verb run.
// Called by main for every start with a command other than serve.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace vorn::cli {

// REQUIRES: the stop signals are held (platform::hold_stop_signals). Returns the exit
// status.
int run_command_line(const CommandLine& command, std::function<bool()> start_local_server);

// Prints the usage error (with the --help hint) and returns its exit status.
int report_usage_error(const std::string& error, const std::string& verb = {});

}  // namespace vorn::cli
