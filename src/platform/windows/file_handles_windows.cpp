// Relative opens through ntdll's NtCreateFile (the Win32 API has no "open this name
// inside that folder handle"), handle facts and removal by handle.
#include "platform/windows/file_handles_windows.hpp"

#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace vorn::platform::windows_files {
namespace {

using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtStatusToErrorFunction = ULONG(NTAPI*)(NTSTATUS);
using NtSetInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);

// ntdll is mapped into every process: looked up once, never unloaded.
struct NtFunctions {
  NtCreateFileFunction create_file = nullptr;
  NtStatusToErrorFunction status_to_error = nullptr;
  NtSetInformationFileFunction set_information = nullptr;
};

const NtFunctions& nt() {
  static const NtFunctions functions = [] {
    NtFunctions found;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      found.create_file = reinterpret_cast<NtCreateFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
      found.status_to_error = reinterpret_cast<NtStatusToErrorFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
      found.set_information = reinterpret_cast<NtSetInformationFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
    }
    return found;
  }();
  return functions;
}

// mingw's headers hide the extended disposition behind a version test that never
// holds (they compare _WIN32_WINNT with an NTDDI value), so it is named here.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionEx {
  DWORD flags;
};
constexpr DWORD kIgnoreReadOnlyAttribute = 0x00000010;
constexpr DWORD kDispositionDelete = 0x00000001;
constexpr DWORD kDispositionPosixSemantics = 0x00000002;

constexpr long long kUnixEpochIn100ns = 116444736000000000LL;

std::int64_t unix_seconds_of(const FILETIME& time) {
  const long long ticks = (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - kUnixEpochIn100ns) / 10000000LL;
}

// The entry's owner, numbered as every SID is; "no user" when the handle was opened
// without READ_CONTROL or the descriptor cannot be read, so such an entry is never ours.
std::uint32_t owner_of(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return kNoUserNumber;
  }
  const std::uint32_t number = user_number_of(owner);
  LocalFree(descriptor);
  return number;
}

Result<UniqueHandle> open_relative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG options,
                                   ULONG disposition = FILE_OPEN) {
  const NtFunctions& functions = nt();
  if (functions.create_file == nullptr || functions.status_to_error == nullptr) return error_status(ERROR_PROC_NOT_FOUND);
  if (name.size() * sizeof(wchar_t) > 0xFFF0) return error_status(ERROR_FILENAME_EXCED_RANGE);
  UNICODE_STRING object_name{};
  object_name.Buffer = const_cast<wchar_t*>(name.c_str());
  object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes{};
  // Case-insensitive as every Win32 open is, so a name the listing gave opens alike.
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, root, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = functions.create_file(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                                                options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return error_status(functions.status_to_error(status));
  return UniqueHandle(handle);
}

}  // namespace

Status error_status(DWORD error) {
  Status::Kind kind = windows_error_kind(error);
  // A reparse point or a file where a folder was expected: the name no longer leads to
  // what was asked for, which the caller treats as gone.
  if (error == ERROR_DIRECTORY || error == kErrorStoppedOnSymlink || error == ERROR_CANT_ACCESS_FILE) {
    kind = Status::Kind::kNotFound;
  }
  return Status::error(kind, windows_error_text(error));
}

Status last_error_status() { return error_status(GetLastError()); }

bool is_entry_name(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\:") == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

Result<UniqueHandle> open_entry(HANDLE folder, const std::wstring& name, ACCESS_MASK access, EntryShape shape,
                                bool follow, ULONG extra_options) {
  if (!is_entry_name(name)) return error_status(ERROR_INVALID_NAME);
  ULONG options = FILE_OPEN_FOR_BACKUP_INTENT | extra_options;
  if (!follow) options |= FILE_OPEN_REPARSE_POINT;
  if (shape == EntryShape::kFolder) options |= FILE_DIRECTORY_FILE;
  if (shape == EntryShape::kNotFolder) options |= FILE_NON_DIRECTORY_FILE;
  return open_relative(folder, name, access, options);
}

Result<UniqueHandle> open_entry_with_owner(HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                                           EntryShape shape, bool follow) {
  auto opened = open_entry(folder, name, access | READ_CONTROL, shape, follow);
  if (opened.is_ok() || opened.status().kind() != Status::Kind::kPermissionDenied) return opened;
  return open_entry(folder, name, access, shape, follow);
}

Result<UniqueHandle> create_entry(HANDLE folder, const std::wstring& name, ACCESS_MASK access) {
  if (!is_entry_name(name)) return error_status(ERROR_INVALID_NAME);
  return open_relative(folder, name, access, FILE_NON_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, FILE_CREATE);
}

Result<UniqueHandle> open_stream(HANDLE file, const std::wstring& stream, ACCESS_MASK access) {
  if (!stream.starts_with(L':') || stream.find_first_of(L"/\\") != std::wstring::npos) {
    return error_status(ERROR_INVALID_NAME);
  }
  return open_relative(file, stream, access, FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH);
}

Result<FileMetadata> metadata_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(handle, &facts)) return last_error_status();
  FileMetadata metadata;
  const DWORD attributes = facts.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    metadata.kind = FileKind::kSymlink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    metadata.kind = FileKind::kDirectory;
  } else {
    metadata.kind = GetFileType(handle) == FILE_TYPE_DISK ? FileKind::kRegular : FileKind::kOther;
  }
  metadata.size_bytes = (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
  // The handle's own count: mingw's std::filesystem::hard_link_count answers wrongly.
  metadata.link_count = facts.nNumberOfLinks;
  metadata.identity.device = facts.dwVolumeSerialNumber;
  metadata.identity.inode = (static_cast<std::uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
  // ReFS ids are 128 bits wide and the 64-bit index may repeat; fold the wide one in
  // where it has more to say. On NTFS its low half is the index above.
  FILE_ID_INFO wide_id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &wide_id, sizeof wide_id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, wide_id.FileId.Identifier, sizeof low);
    std::memcpy(&high, wide_id.FileId.Identifier + sizeof low, sizeof high);
    if (high != 0) {
      metadata.identity.device = wide_id.VolumeSerialNumber;
      metadata.identity.inode = low ^ std::rotl(high, 29);
    }
  }
  // Windows keeps access in ACLs; the read-only attribute is what a mode can say.
  const bool is_folder = metadata.kind == FileKind::kDirectory;
  metadata.permissions = ((attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444U : 0666U) | (is_folder ? 0111U : 0U);
  metadata.modified_seconds = unix_seconds_of(facts.ftLastWriteTime);
  metadata.owner = owner_of(handle);
  return metadata;
}

// NtSetInformationFile rather than SetFileInformationByHandle: Wine's kernelbase turns
// the new name into a full path of the working folder before passing it on, which
// defeats a name relative to the folder's handle. Windows passes it through as is.
Status rename_by_handle(HANDLE entry, HANDLE folder, const std::wstring& name) {
  if (!is_entry_name(name)) return error_status(ERROR_INVALID_NAME);
  const NtFunctions& functions = nt();
  if (functions.set_information == nullptr || functions.status_to_error == nullptr) {
    return error_status(ERROR_PROC_NOT_FOUND);
  }
  constexpr ULONG kFileRenameInformation = 10;
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      functions.set_information(entry, &io, buffer.data(), static_cast<ULONG>(buffer.size()), kFileRenameInformation);
  if (status < 0) return error_status(functions.status_to_error(status));
  return Status::ok();
}

Status clear_read_only(HANDLE handle) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return last_error_status();
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return Status::ok();
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Zero times leave the entry's times as they are.
  basic.CreationTime.QuadPart = 0;
  basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = 0;
  basic.ChangeTime.QuadPart = 0;
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return last_error_status();
  return Status::ok();
}

Status delete_by_handle(HANDLE handle) {
  DispositionEx posix{kDispositionDelete | kDispositionPosixSemantics | kIgnoreReadOnlyAttribute};
  if (SetFileInformationByHandle(handle, kFileDispositionInfoEx, &posix, sizeof posix)) return Status::ok();
  const DWORD posix_error = GetLastError();
  // Systems before Windows 10 1809, file systems without POSIX deletes (FAT) and Wine
  // refuse the request itself; anything else is the real answer.
  if (posix_error != ERROR_INVALID_PARAMETER && posix_error != ERROR_NOT_SUPPORTED &&
      posix_error != ERROR_INVALID_FUNCTION) {
    return error_status(posix_error);
  }
  FILE_DISPOSITION_INFO classic{TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic)) return Status::ok();
  const DWORD first_error = GetLastError();
  if (first_error != ERROR_ACCESS_DENIED) return error_status(first_error);
  // The classic delete refuses a read-only entry; the owner may lift that.
  if (!clear_read_only(handle).is_ok()) return error_status(first_error);
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic)) return Status::ok();
  return last_error_status();
}

}  // namespace vorn::platform::windows_files
