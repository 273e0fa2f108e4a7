// Text, path and error helpers of the Windows platform layer.
#include "platform/windows/windows_support.hpp"

#include <sddl.h>

#include <vector>

#include "platform/peer_user.hpp"

namespace vorn::platform {

std::wstring wide_text(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string utf8_text(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring system_path(const std::filesystem::path& path) {
  std::wstring text = path.native();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (text.size() >= MAX_PATH && path.is_absolute() && !text.starts_with(L"\\\\")) return L"\\\\?\\" + text;
  return text;
}

std::string windows_error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = size > 0 ? utf8_text(std::wstring_view(buffer, size)) : "";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "Windows error " + std::to_string(error) : text;
}

Status::Kind windows_error_kind(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return Status::Kind::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return Status::Kind::kPermissionDenied;
    default:
      return Status::Kind::kIoError;
  }
}

Status windows_status(DWORD error, std::string_view operation, const std::filesystem::path& path) {
  return Status::error(windows_error_kind(error),
                       std::string(operation) + " " + utf8_text(path.native()) + ": " + windows_error_text(error));
}

Status not_supported_yet(std::string_view what) {
  return Status::error(Status::Kind::kUnsupported, "not supported on Windows yet: " + std::string(what));
}

std::wstring this_user_sid_text() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring text;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

std::vector<unsigned char> token_user_of(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) buffer.clear();
  CloseHandle(token);
  return buffer;
}

PSID sid_of(std::vector<unsigned char>& token_user) {
  return token_user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid;
}

PSID this_process_sid() {
  static std::vector<unsigned char> mine = token_user_of(GetCurrentProcess());
  return sid_of(mine);
}

std::uint32_t user_number_of(PSID sid) {
  PSID mine = this_process_sid();
  if (sid == nullptr || mine == nullptr || !IsValidSid(sid)) return kNoUserNumber;
  if (EqualSid(sid, mine)) return this_user();
  const std::uint32_t number = relative_id_of(sid);
  return number == this_user() ? kNoUserNumber : number;
}

std::uint32_t relative_id_of(PSID sid) {
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  return count == 0 ? kNoUserNumber : static_cast<std::uint32_t>(*GetSidSubAuthority(sid, count - 1));
}

OwnerOnlySecurity::OwnerOnlySecurity() {
  const std::wstring sid = this_user_sid_text();
  if (sid.empty()) return;
  // Protected (no inherited entries), full access for this user, inherited by what
  // is made inside a folder.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
    descriptor_ = nullptr;
    return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
  if (descriptor_ != nullptr) LocalFree(descriptor_);
}

bool write_whole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool runs_under_wine() {
  static const bool is_wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return is_wine;
}

}  // namespace vorn::platform
