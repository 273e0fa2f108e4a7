// The stop-signal handler: only _exit, which is async-signal-safe.
#include "platform/stop_signals.hpp"

#include <signal.h>
#include <unistd.h>

namespace vorn::platform {
namespace {

void exit_now(int) { _exit(0); }

}  // namespace

void end_process_on_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = exit_now;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace vorn::platform
