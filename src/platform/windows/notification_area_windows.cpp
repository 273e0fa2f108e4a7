// The notification-area icon on Windows: a hidden window receives the icon's messages;
// a click or "Open console" opens the console in the default browser, "Quit" ends the
// loop. Explorer restarting (TaskbarCreated) gets the icon added again.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "platform/notification_area.hpp"
#include "platform/platform.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr UINT_PTR kOpenCommand = kOpenConsoleCommand;

struct IconState {
  std::wstring console_address;
  NOTIFYICONDATAW data{};
  UINT taskbar_created = 0;
};
IconState* icon_state = nullptr;  // the one icon of the process, on its thread

void open_console() { (void)open_in_browser(utf8_text(icon_state->console_address)); }

void show_menu(HWND window) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, kOpenCommand, L"Open console");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(kQuitCommand), L"Quit");
  SetMenuDefaultItem(menu, static_cast<UINT>(kOpenCommand), FALSE);
  POINT at{};
  GetCursorPos(&at);
  // Without this the menu stays open when the user clicks elsewhere.
  SetForegroundWindow(window);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wide, LPARAM lparam) {
  if (message == kIconMessage) {
    switch (LOWORD(lparam)) {
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
        open_console();
        return 0;
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
        show_menu(window);
        return 0;
      default:
        return 0;
    }
  }
  if (message == WM_COMMAND) {
    if (LOWORD(wide) == kOpenCommand) open_console();
    if (LOWORD(wide) == kQuitCommand) PostQuitMessage(0);
    return 0;
  }
  if (icon_state != nullptr && icon_state->taskbar_created != 0 && message == icon_state->taskbar_created) {
    Shell_NotifyIconW(NIM_ADD, &icon_state->data);
    return 0;
  }
  return DefWindowProcW(window, message, wide, lparam);
}

}  // namespace

bool has_notification_area() { return true; }

void close_own_console_window() {
  // A console with this process alone on it was made for it: no shell is reading it.
  DWORD processes[2];
  if (GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

Status open_in_browser(const std::string& address) {
  const std::wstring wide = wide_text(address);
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    return Status::io_error("the default browser could not be asked to open " + address + " (ShellExecute code " +
                            std::to_string(result) + ")");
  }
  return Status::ok();
}

Status run_notification_icon(const std::string& tooltip, const std::string& console_address) {
  const std::wstring class_name = wide_text(kNotificationWindowClass);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = on_message;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassExW(&window_class) == 0) return Status::io_error("the icon's window class: " + last_error_text());
  // A hidden top-level window, not a message-only one: only those hear TaskbarCreated.
  HWND window = CreateWindowExW(0, class_name.c_str(), wide_text(tooltip).c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return Status::io_error("the icon's window: " + last_error_text());

  IconState state;
  state.console_address = wide_text(console_address);
  state.taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  state.data.cbSize = sizeof(state.data);
  state.data.hWnd = window;
  state.data.uID = kIconId;
  state.data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  state.data.uCallbackMessage = kIconMessage;
  state.data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wcsncpy(state.data.szTip, wide_text(tooltip).c_str(), sizeof(state.data.szTip) / sizeof(wchar_t) - 1);
  icon_state = &state;
  // No notification area (no shell running) still leaves the window's "Quit": the
  // program keeps serving and can be ended.
  const bool is_shown = Shell_NotifyIconW(NIM_ADD, &state.data) != FALSE;

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (is_shown) Shell_NotifyIconW(NIM_DELETE, &state.data);
  icon_state = nullptr;
  DestroyWindow(window);
  return Status::ok();
}

}  // namespace vorn::platform
