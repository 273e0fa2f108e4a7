// What every verb of the command line is handed: the client of the control server,
// how to start one in this process when none runs, and the stop request of Ctrl+C.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/console_client.hpp"

namespace vorn::cli {

struct StopRequest {
  std::atomic<bool> is_requested{false};
  // Set once a job was started: from then on Ctrl+C cancels it instead of ending the
  // process at once.
  std::atomic<bool> is_job_started{false};
};

struct CommandContext {
  ConsoleClient& client;
  // Starts the control server in this process (data folders, vault, server thread);
  // false when it could not be started.
  std::function<bool()> start_local_server;
  StopRequest& stop;
};

// Prints to standard output / standard error at once (progress is interleaved).
void print_out(const std::string& text);
void print_error(const std::string& text);

// A running console, or one started here; on failure the reason is printed.
bool reach_console(CommandContext& context);

// Prints a verb's usage error with its --help hint; returns the usage exit status.
int usage_error(const std::string& verb, const std::string& message);

}  // namespace vorn::cli
