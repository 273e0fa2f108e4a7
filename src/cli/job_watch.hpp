// Starting a job through the control server and following it to its end: the start
// request, the status polls with their progress, and Ctrl+C turned into the console's
// cancel. Shared by every verb that runs a job.
#pragma once

#include <optional>
#include <string>

#include "cli/command_context.hpp"
#include "cli/progress_display.hpp"

namespace vorn::cli {

struct WatchedJob {
  int exit_code = 0;       // non-zero when the job never started (busy, refused, no reply)
  bool was_cancelled = false;  // Ctrl+C came while it ran and the cancel was sent
  Json final_status;       // the last status reply, the job over
};

// POSTs `body` to `route`; on "started", polls the status until the job it started is
// over. A refusal is printed (409: another job runs).
WatchedJob run_job(CommandContext& context, const std::string& route, const Json& body, ProgressMode progress);

}  // namespace vorn::cli
