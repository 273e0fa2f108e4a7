// SIGINT and SIGTERM end the program at once with status 0, like closing its window.
#pragma once

namespace vorn::platform {

// Installs a handler that ends the process with status 0 on SIGINT or SIGTERM. Needed
// beside hold_stop_signals(): libraries may start threads before main() (WebKit's
// JavaScript engine does), and such threads do not inherit the blocked mask, so the
// default action, death by signal, could otherwise win.
void end_process_on_stop_signals();

}  // namespace vorn::platform
