// Environment, names, sockets and stop requests on Windows. A console's Ctrl+C,
// Ctrl+Break and close events stand for SIGINT and SIGTERM.
#include <winsock2.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/windows/windows_support.hpp"
#include "util/utf8_text.hpp"

namespace vorn::platform {

std::optional<std::string> environment_text(const std::string& name) {
  const std::wstring wide_name = wide_text(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(length);
  return utf8_text(value);
}

std::string system_drive() {
  const std::string drive = environment_text("SystemDrive").value_or("");
  return drive.empty() ? "C:" : ascii_upper(drive);
}

std::string system_root() { return system_drive() + "\\"; }

std::string system_name() { return "windows"; }

std::optional<std::string> login_user_name() {
  if (auto name = environment_text("USERNAME"); name && !name->empty()) return name;
  wchar_t buffer[257];
  DWORD size = 257;
  if (GetUserNameW(buffer, &size) && size > 1) return utf8_text(std::wstring_view(buffer, size - 1));
  return std::nullopt;
}

std::optional<std::string> host_name() {
  wchar_t buffer[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, buffer, &size) || size == 0) return std::nullopt;
  return utf8_text(std::wstring_view(buffer, size));
}

// The Windows heap keeps no per-thread arenas to limit, and handles have no soft limit
// to raise: both are the Linux allocator's and kernel's concerns.
void limit_allocator_arenas() {}
void raise_open_file_limit() {}

std::string last_error_text() {
  const DWORD error = GetLastError();
  if (error != ERROR_SUCCESS) return windows_error_text(error);
  return std::strerror(errno);
}

int configure_listen_socket(SocketHandle socket_handle) {
  // Exclusive use alone: SO_REUSEADDR beside it would let another socket share the port.
  BOOL yes = TRUE;
  return setsockopt(static_cast<SOCKET>(socket_handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                    reinterpret_cast<const char*>(&yes), sizeof yes);
}

namespace {

HANDLE stop_event() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI hold_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      SetEvent(stop_event());
      // A close event ends the process when the handler returns: give the main thread
      // a moment to leave as it would on Linux.
      if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void hold_stop_signals() {
  stop_event();
  SetConsoleCtrlHandler(hold_console_event, TRUE);
}

void wait_for_stop_signal() { WaitForSingleObject(stop_event(), INFINITE); }

}  // namespace vorn::platform
