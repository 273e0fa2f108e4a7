// Read-only path facts on Windows: the final path of an open handle, reparse points
// as links, and "\\.\" device paths as devices.
#include <windows.h>

#include "platform/path_facts.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

std::optional<std::string> canonical_path_text(std::string_view path) {
  UniqueHandle handle(CreateFileW(system_path(std::filesystem::path(wide_text(path))).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD size = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (size >= buffer.size()) {
    buffer.resize(size + 1);
    size = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  if (size == 0 || size >= buffer.size()) return std::nullopt;
  buffer.resize(size);
  // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\share" is "\\server\share".
  if (buffer.starts_with(L"\\\\?\\UNC\\")) {
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.starts_with(L"\\\\?\\")) {
    buffer = buffer.substr(4);
  }
  return utf8_text(buffer);
}

bool is_device_node(std::string_view path) { return path.starts_with("\\\\.\\") || path.starts_with("//./"); }

bool is_symbolic_link(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(system_path(std::filesystem::path(wide_text(path))).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::vector<std::string> subfolder_paths(std::string_view folder) {
  const std::filesystem::path base(wide_text(folder));
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(system_path(base / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0);
  std::vector<std::string> paths;
  if (search == INVALID_HANDLE_VALUE) return paths;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) paths.push_back(utf8_text((base / name).native()));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return paths;
}

}  // namespace vorn::platform
