// A volume's shadow copies, counted through WMI (Win32_ShadowCopy), and its change
// journal, asked with FSCTL_QUERY_USN_JOURNAL. Read-only queries: nothing is deleted.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>
#include <winioctl.h>

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/retained_copies.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {
namespace {

// No answer to one WMI request in this long counts as none; the caller bounds the whole.
constexpr LONG kEnumerationWaitMs = 5000;

Status needs_administrator() {
  return Status::error(Status::Kind::kPermissionDenied, "needs administrator rights");
}

std::wstring root_with_separator(std::string_view volume_root) {
  std::wstring root = wide_text(volume_root);
  for (wchar_t& c : root) {
    if (c == L'/') c = L'\\';
  }
  if (!root.empty() && root.back() != L'\\') root.push_back(L'\\');
  return root;
}

// "\\?\Volume{GUID}\" of the volume mounted at the root: the name the shadow copies
// and the volume device go by, whatever letter or folder the volume has.
Result<std::wstring> volume_guid_path(const std::wstring& root) {
  wchar_t name[64] = {};
  if (!GetVolumeNameForVolumeMountPointW(root.c_str(), name, 64)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return needs_administrator();
    return Status::io_error("the volume's name: " + windows_error_text(error));
  }
  return std::wstring(name);
}

// Only a name of exactly the documented form goes into a query.
bool is_volume_guid_path(const std::wstring& name) {
  const std::wstring open = L"\\\\?\\Volume{";
  if (name.size() != open.size() + 36 + 2 || name.compare(0, open.size(), open) != 0 ||
      name.compare(name.size() - 2, 2, L"}\\") != 0) {
    return false;
  }
  for (std::size_t i = open.size(); i < open.size() + 36; ++i) {
    const wchar_t c = name[i];
    if (!(std::iswxdigit(c) || c == L'-')) return false;
  }
  return true;
}

// A WQL string literal: its quotes and backslashes escaped.
std::wstring wql_quoted(const std::wstring& text) {
  std::wstring out = L"'";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'\'') out.push_back(L'\\');
    out.push_back(c);
  }
  return out + L"'";
}

bool is_access_refusal(HRESULT result) {
  return result == static_cast<HRESULT>(WBEM_E_ACCESS_DENIED) || result == E_ACCESSDENIED ||
         result == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
}

// The system's text of a COM or WMI code; WMI's own codes have none in the system's
// message table, so the common ones are named here.
std::string hresult_hex(HRESULT result) {
  wchar_t code[16];
  swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
  return utf8_text(code);
}

std::string hresult_text(HRESULT result) {
  const std::string hex = hresult_hex(result);
  switch (static_cast<unsigned long>(result)) {
    case WBEM_E_INVALID_CLASS:
      return "WMI has no Win32_ShadowCopy class (" + hex + ")";
    case WBEM_E_INVALID_NAMESPACE:
      return "WMI has no ROOT\\CIMV2 namespace (" + hex + ")";
    case WBEM_E_NOT_SUPPORTED:
      return "WMI does not support the query (" + hex + ")";
    case WBEM_E_INVALID_QUERY:
      return "WMI refused the query (" + hex + ")";
    case WBEM_E_FAILED:
      return "WMI failed (" + hex + ")";
    default:
      break;
  }
  const std::string text = windows_error_text(static_cast<DWORD>(result));
  return text.starts_with("Windows error ") ? "the system answered " + hex : text + " (" + hex + ")";
}

Status com_failure(const char* step, HRESULT result) {
  if (is_access_refusal(result)) return needs_administrator();
  return Status::io_error(std::string(step) + ": " + hresult_text(result));
}

template <typename T>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  T** out() { return &pointer_; }

 private:
  T* pointer_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : text_(SysAllocString(text.c_str())) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

// COM for this thread while the query runs; a thread that already has it keeps its own.
class ComThread {
 public:
  ComThread() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComThread() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;
  bool is_usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

bool is_elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool answered = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  CloseHandle(token);
  return answered && elevation.TokenIsElevated != 0;
}

Result<std::uint64_t> count_by_wmi(const std::wstring& volume_name) {
  const ComThread com;
  if (!com.is_usable()) return com_failure("COM", com.result());
  ComPointer<IWbemLocator> locator;
  HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                    reinterpret_cast<void**>(locator.out()));
  if (FAILED(result)) return com_failure("the WMI locator", result);
  ComPointer<IWbemServices> services;
  const Bstr name_space(L"ROOT\\CIMV2");
  result = locator->ConnectServer(name_space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.out());
  if (FAILED(result)) return com_failure("WMI ROOT\\CIMV2", result);
  // The provider acts as the user: it must be allowed to impersonate.
  result = CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(result)) return com_failure("WMI security", result);
  // A query of a class that is not there may answer with an empty list (Wine's does): only
  // a listing by the class itself can say "none".
  ComPointer<IWbemClassObject> definition;
  const Bstr class_name(L"Win32_ShadowCopy");
  result = services->GetObject(class_name.get(), 0, nullptr, definition.out(), nullptr);
  if (result == static_cast<HRESULT>(WBEM_E_NOT_FOUND) || result == static_cast<HRESULT>(WBEM_E_INVALID_CLASS)) {
    return Status::io_error("this system's WMI has no Win32_ShadowCopy class (" + hresult_hex(result) + ")");
  }
  if (FAILED(result)) return com_failure("WMI Win32_ShadowCopy", result);
  const Bstr language(L"WQL");
  const Bstr query(L"SELECT ID FROM Win32_ShadowCopy WHERE VolumeName = " + wql_quoted(volume_name));
  ComPointer<IEnumWbemClassObject> found;
  result = services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                               nullptr, found.out());
  if (FAILED(result)) return com_failure("WMI Win32_ShadowCopy", result);
  std::uint64_t count = 0;
  for (;;) {
    ComPointer<IWbemClassObject> copy;
    ULONG returned = 0;
    result = found->Next(kEnumerationWaitMs, 1, copy.out(), &returned);
    if (result == static_cast<HRESULT>(WBEM_S_TIMEDOUT)) {
      return Status::io_error("WMI Win32_ShadowCopy: the system did not answer in time");
    }
    if (FAILED(result)) return com_failure("WMI Win32_ShadowCopy", result);
    if (returned == 0) break;  // WBEM_S_FALSE: the end
    ++count;
  }
  // A listing that found none proves nothing unless it could have seen them all.
  if (count == 0 && !is_elevated()) return needs_administrator();
  return count;
}

// The journal's state through one handle: true/false when it answered, else the error.
std::optional<bool> ask_journal(HANDLE handle, DWORD& error) {
  USN_JOURNAL_DATA data{};  // the first version's layout: what every system answers with
  DWORD returned = 0;
  if (DeviceIoControl(handle, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof data, &returned, nullptr)) {
    return true;
  }
  error = GetLastError();
  if (error == ERROR_JOURNAL_NOT_ACTIVE || error == ERROR_JOURNAL_DELETE_IN_PROGRESS) return false;
  return std::nullopt;
}

}  // namespace

bool keeps_retained_copies() { return true; }

Result<std::uint64_t> count_shadow_copies(std::string_view volume_root) {
  const Result<std::wstring> name = volume_guid_path(root_with_separator(volume_root));
  if (!name.is_ok()) return name.status();
  if (!is_volume_guid_path(name.value())) {
    return Status::io_error("the volume's name is not of the form \\\\?\\Volume{GUID}\\");
  }
  return count_by_wmi(name.value());
}

Result<bool> is_change_journal_active(std::string_view volume_root) {
  const std::wstring root = root_with_separator(volume_root);
  // The volume device answers for any user where the system lets it; the root folder's
  // handle is the other way in. The first that answers says.
  std::vector<std::wstring> devices;
  if (const Result<std::wstring> name = volume_guid_path(root); name.is_ok() && name.value().size() > 1) {
    devices.push_back(name.value().substr(0, name.value().size() - 1));  // without the '\': the device
  }
  if (root.size() == 3 && root[1] == L':') devices.push_back(L"\\\\.\\" + root.substr(0, 2));
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD error = ERROR_INVALID_FUNCTION;
  bool was_refused = false;
  const auto ask = [&](const UniqueHandle& handle) -> std::optional<bool> {
    if (!handle.valid()) {
      error = GetLastError();
      was_refused = was_refused || error == ERROR_ACCESS_DENIED;
      return std::nullopt;
    }
    const std::optional<bool> answer = ask_journal(handle.get(), error);
    was_refused = was_refused || error == ERROR_ACCESS_DENIED;
    return answer;
  };
  for (const std::wstring& device : devices) {
    for (const DWORD access : {DWORD{0}, DWORD{GENERIC_READ}}) {
      const UniqueHandle handle(CreateFileW(device.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
      if (const std::optional<bool> answer = ask(handle)) return *answer;
    }
  }
  const UniqueHandle folder(CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (const std::optional<bool> answer = ask(folder)) return *answer;
  if (was_refused) return needs_administrator();
  return Status::io_error(windows_error_text(error));
}

}  // namespace vorn::platform
