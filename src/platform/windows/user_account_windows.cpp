// The running user's account on Windows: its profile folder, its SID, and the programs
// that run under it (a Toolhelp snapshot, each process's token user). There are no
// blocks reserved for administrators.
#include <windows.h>
#include <tlhelp32.h>
#include <userenv.h>

#include <string_view>

#include "platform/peer_user.hpp"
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

std::optional<std::string> account_sid_text() {
  const std::wstring sid = this_user_sid_text();
  if (sid.empty()) return std::nullopt;
  return utf8_text(sid);
}

std::vector<std::string> running_program_names(std::uint32_t user) {
  std::vector<std::string> names;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return names;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    std::uint32_t owner = kNoUserNumber;
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      owner = this_user();
    } else {
      // A process that cannot be opened (another user's, a protected one) is not listed.
      UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
      if (!process.valid()) continue;
      std::vector<unsigned char> token_user = token_user_of(process.get());
      owner = user_number_of(sid_of(token_user));
    }
    if (owner != user || owner == kNoUserNumber) continue;
    std::wstring name(entry.szExeFile);
    if (name.empty()) continue;
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    if (name.size() > 4 && std::wstring_view(name).ends_with(L".exe")) name.resize(name.size() - 4);
    names.push_back(utf8_text(name));
  }
  return names;
}

bool may_write_reserved_blocks() { return false; }

}  // namespace vorn::platform
