// Ctrl+C, Ctrl+Break and the console's close end the process at once with status 0.
#include <windows.h>

#include "platform/stop_signals.hpp"

namespace vorn::platform {

namespace {

BOOL WINAPI end_on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ExitProcess(0);
    default:
      return FALSE;
  }
}

}  // namespace

void end_process_on_stop_signals() { SetConsoleCtrlHandler(end_on_console_event, TRUE); }

}  // namespace vorn::platform
