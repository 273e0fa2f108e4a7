// Folder listings with write times on Windows (FindFirstFileExW), the file id standing
// for the inode, and plain deletion.
#include <windows.h>

#include "platform/folder_entries.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {

// FILETIME counts 100 ns steps since 1601-01-01; system_clock counts from 1970.
constexpr long long kUnixEpochIn100ns = 116444736000000000LL;

std::chrono::system_clock::time_point time_of(const FILETIME& time) {
  const long long ticks = (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds((ticks - kUnixEpochIn100ns) * 100)));
}

FILETIME file_time_of(std::chrono::system_clock::time_point when) {
  const long long ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() / 100 + kUnixEpochIn100ns;
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
  return time;
}

}  // namespace

Result<std::vector<FolderEntry>> list_folder_with_write_times(const std::filesystem::path& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(system_path(folder / L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return windows_status(GetLastError(), "list", folder);
  std::vector<FolderEntry> entries;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.name = utf8_text(name);
    // The entry itself, not what a reparse point leads to; its file id is the inode.
    UniqueHandle handle(CreateFileW(system_path(folder / name).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION facts{};
    if (handle.valid() && GetFileInformationByHandle(handle.get(), &facts)) {
      entry.last_write_time = time_of(facts.ftLastWriteTime);
      entry.size_bytes = (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
      entry.inode = (static_cast<std::uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return windows_status(error, "list", folder);
  return entries;
}

Status delete_folder_entry(const std::filesystem::path& file) {
  if (!DeleteFileW(system_path(file).c_str())) return windows_status(GetLastError(), "delete", file);
  return Status::ok();
}

Status set_file_write_time(const std::filesystem::path& file, std::chrono::system_clock::time_point when) {
  UniqueHandle handle(CreateFileW(system_path(file).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return windows_status(GetLastError(), "open", file);
  const FILETIME time = file_time_of(when);
  if (!SetFileTime(handle.get(), nullptr, nullptr, &time)) return windows_status(GetLastError(), "set the time of", file);
  return Status::ok();
}

}  // namespace vorn::platform
