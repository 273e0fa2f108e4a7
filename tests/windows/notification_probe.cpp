// Chooses an entry of the program's notification-area menu from outside, as a click
// would, for the check under Wine: "open" (Open console) or "quit" (Quit). Waits up
// to ten seconds for the icon's window; prints what it did, or why it could not.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/notification_area.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "quit") != 0)) {
    std::printf("usage: notification_probe open|quit\n");
    return 2;
  }
  const WPARAM command = std::strcmp(argv[1], "quit") == 0 ? vorn::platform::kQuitCommand : vorn::platform::kOpenConsoleCommand;
  for (int i = 0; i < 100; ++i) {
    if (HWND window = FindWindowA(vorn::platform::kNotificationWindowClass, nullptr)) {
      if (!PostMessageA(window, WM_COMMAND, command, 0)) {
        std::printf("failed to post: error %lu\n", GetLastError());
        return 1;
      }
      std::printf("posted %s\n", argv[1]);
      return 0;
    }
    Sleep(100);
  }
  std::printf("no notification-area window\n");
  return 1;
}
