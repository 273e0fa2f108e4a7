// The command line's console on Windows.
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "platform/terminal.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

bool is_terminal(StandardStream stream) {
  const int number = stream == StandardStream::kInput ? 0 : stream == StandardStream::kOutput ? 1 : 2;
  return _isatty(number) != 0;
}

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

std::optional<std::string> ask_terminal(std::string_view prompt) {
  // The console itself, not standard input, which a script may have filled.
  UniqueHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  UniqueHandle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  if (!input.valid() || !output.valid()) return std::nullopt;
  const std::wstring wide_prompt = wide_text(prompt);
  DWORD written = 0;
  WriteConsoleW(output.get(), wide_prompt.data(), static_cast<DWORD>(wide_prompt.size()), &written, nullptr);
  std::wstring line;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    if (!ReadConsoleW(input.get(), &c, 1, &got, nullptr) || got == 0) return std::nullopt;
    if (c == L'\n') break;
    if (c != L'\r') line.push_back(c);
  }
  return utf8_text(line);
}

}  // namespace vorn::platform
