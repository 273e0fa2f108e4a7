// The desktop side of start-up: the display connection, the main window with its
// web view on the console, and the event loop. Main thread only.
#pragma once

#include <memory>

#include "app/desktop_module.hpp"
#include "gui/native_dialogs.hpp"

namespace vorn::gui {

// Connects to the desktop display. False when there is none ($DISPLAY and
// $WAYLAND_DISPLAY unset, or GTK cannot open the display): the caller then serves
// headless. Call once, on the main thread, before any window exists.
bool connect_to_display();

// Creates the main window and its web view on `setup`'s console address, writes the
// launch line and runs the event loop. Closing the window ends the process at once with
// status 0 (after `dialogs` has answered any waiting request); a window or web view
// that cannot be created ends it with a message on standard error and status 1.
// REQUIRES: connect_to_display() returned true.
[[noreturn]] void run_main_window(const WindowSetup& setup, std::shared_ptr<NativeDialogs> dialogs);

}  // namespace vorn::gui
