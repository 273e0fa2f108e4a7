// Following one job by its serial number: another job started after ours ended must
// not be taken for ours.
#include "cli/job_watch.hpp"

#include <chrono>
#include <thread>

#include "cli/exit_codes.hpp"

namespace vorn::cli {

WatchedJob run_job(CommandContext& context, const std::string& route, const Json& body, ProgressMode progress) {
  WatchedJob watched;
  if (context.stop.is_requested) {
    watched.exit_code = kExitInterrupted;
    return watched;
  }
  context.stop.is_job_started = true;
  const Reply started = context.client.post(route, body);
  if (started.status != 200 || !started.json) {
    const std::string reason = started.error_text();
    print_error("vorn-shredder: the job did not start: " + reason + "\n");
    const bool is_busy = started.status == 409 && reason.find("already running") != std::string::npos;
    watched.exit_code = is_busy                  ? kExitBusy
                        : started.status == 400  ? kExitUsage
                        : started.status == 403 || started.status == 409 ? kExitRefused
                                                 : kExitUnavailable;
    return watched;
  }
  // The start reply names no job: the status right after it is ours (a job of someone
  // else's would have to start and end within these milliseconds).
  std::optional<std::uint64_t> serial;
  ProgressDisplay display(progress);
  bool cancel_sent = false;
  for (;;) {
    if (context.stop.is_requested && !cancel_sent) {
      (void)context.client.post("/api/cancel", Json::object());
      cancel_sent = true;
      display.finish();
      print_error("vorn-shredder: cancelling; the certificate will say so.\n");
    }
    const Reply status = context.client.get("/api/status");
    if (status.status == 0) {
      display.finish();
      print_error("vorn-shredder: lost the program while the job ran: " + status.error_text() + "\n");
      watched.exit_code = kExitUnavailable;
      return watched;
    }
    if (status.json && status.json->is_object()) {
      const Json& now = *status.json;
      if (!serial) serial = unsigned_member(now, "job_serial", 0);
      const bool is_ours = unsigned_member(now, "job_serial", 0) == *serial;
      if (!is_ours || !bool_member(now, "is_running", false)) {
        display.finish();
        watched.final_status = now;
        watched.was_cancelled = cancel_sent;
        if (!is_ours) {
          print_error("vorn-shredder: another job started before this one's end could be read; see the console.\n");
          watched.exit_code = kExitUnavailable;
        }
        return watched;
      }
      display.show(now);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace vorn::cli
