// The running user's account on Windows: its profile folder. The list of the user's
// programs is not built yet (empty); there are no blocks reserved for administrators.
#include <windows.h>
#include <userenv.h>

#include "platform/user_account.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

std::optional<std::string> account_home_folder() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  wchar_t buffer[MAX_PATH + 1];
  DWORD size = MAX_PATH + 1;
  const BOOL found = GetUserProfileDirectoryW(token, buffer, &size);
  CloseHandle(token);
  if (!found || size <= 1) return std::nullopt;
  return utf8_text(std::wstring_view(buffer, size - 1));
}

std::vector<std::string> running_program_names(std::uint32_t /*user*/) { return {}; }

bool may_write_reserved_blocks() { return false; }

}  // namespace vorn::platform
