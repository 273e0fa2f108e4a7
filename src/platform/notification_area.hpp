// Where the system has no web view for the program's window (Windows today), the
// console opens in the user's default browser and the program stays in the
// notification area, whose icon's menu offers "Open console" and "Quit".
#pragma once

#include <string>

#include "util/status.hpp"

namespace vorn::platform {

// Whether the program shows itself this way here: true on Windows, false on Linux,
// whose window is the desktop module's.
bool has_notification_area();

// Opens `address` in the user's default web browser.
Status open_in_browser(const std::string& address);

// Shows the icon, named `tooltip`, and runs its menu on the calling thread until
// "Quit" is chosen: then Ok. "Open console" opens `console_address` in the browser
// again. A failure when the icon cannot be made.
Status run_notification_icon(const std::string& tooltip, const std::string& console_address);

// Closes the console window the system opened for this program alone (a start from
// the Start menu or Explorer), since the icon stands for the program; a console shared
// with the shell that started it stays. Nothing on Linux.
void close_own_console_window();

// The hidden window's class that carries the icon's messages, and its menu's commands
// (WM_COMMAND): a test chooses them from outside.
inline constexpr const char* kNotificationWindowClass = "VornShredderNotificationArea";
inline constexpr int kOpenConsoleCommand = 1;
inline constexpr int kQuitCommand = 2;

}  // namespace vorn::platform
