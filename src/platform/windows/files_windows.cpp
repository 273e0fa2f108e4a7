// The program's own files on Windows: owner-only folders and files (a protected DACL
// for the running user alone), whole-file reads, files replaced by a flushed temporary
// renamed over them, durable appends. Paths go to the wide API; links (reparse points)
// are refused where the Linux twin refuses them.
#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>
#include <sddl.h>
#include <io.h>

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "platform/prepared_file.hpp"
#include "platform/windows/windows_support.hpp"
#include "util/secure_random.hpp"

namespace vorn::platform {

namespace {

bool is_well_known_owner(PSID sid) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Why an open file or folder is not private to this user: owned by another, or its
// DACL lets anyone but this user, the system and administrators in. Empty when it is.
std::string privacy_refusal(HANDLE handle) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return "cannot be examined: " + windows_error_text(error);
  std::string refusal;
  const std::wstring mine = this_user_sid_text();
  PSID my_sid = nullptr;
  if (mine.empty() || !ConvertStringSidToSidW(mine.c_str(), &my_sid)) {
    refusal = "cannot be examined: the user's SID is unknown";
  } else if (owner == nullptr || !EqualSid(owner, my_sid)) {
    refusal = "belongs to another user";
  } else if (dacl == nullptr) {
    refusal = "can be read or changed by other users (no access list)";
  } else {
    for (DWORD i = 0; i < dacl->AceCount && refusal.empty(); ++i) {
      ACE_HEADER* header = nullptr;
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
      if (!EqualSid(sid, my_sid) && !is_well_known_owner(sid)) {
        refusal = "can be read or changed by other users";
      }
    }
  }
  if (my_sid != nullptr) LocalFree(my_sid);
  LocalFree(descriptor);
  return refusal;
}

// Opens without following a reparse point; nothing (GetLastError set) when it fails.
UniqueHandle open_entry(const std::filesystem::path& path, DWORD access) {
  return UniqueHandle(CreateFileW(system_path(path).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

Result<std::string> read_open_file(HANDLE file, const std::filesystem::path& path) {
  std::string content;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return windows_status(GetLastError(), "read", path);
    }
    if (got == 0) break;
    content.append(buffer.data(), got);
  }
  return content;
}

std::filesystem::path parent_of(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::filesystem::path temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD size = GetTempPathW(MAX_PATH + 1, buffer);
  if (size == 0 || size > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
  return std::filesystem::path(std::wstring(buffer, size)).lexically_normal();
}

std::optional<std::filesystem::path> user_local_data_folder() {
  wchar_t* folder = nullptr;
  std::optional<std::filesystem::path> found;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)) && folder != nullptr &&
      folder[0] != L'\0') {
    found = std::filesystem::path(folder);
  }
  CoTaskMemFree(folder);
  return found;
}

Status create_folders(const std::filesystem::path& folder) {
  OwnerOnlySecurity security;
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (!partial.has_relative_path()) continue;  // the drive's root
    if (CreateDirectoryW(system_path(partial).c_str(), security.attributes())) continue;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) continue;
    return windows_status(error, "create folder", partial);
  }
  const DWORD attributes = GetFileAttributesW(system_path(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return windows_status(GetLastError(), "create folder", folder);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return windows_status(ERROR_DIRECTORY, "create folder", folder);
  return Status::ok();
}

Status make_owner_only(const std::filesystem::path& entry) {
  // By handle, opened without following a reparse point, so a planted link never
  // redirects the change.
  UniqueHandle handle = open_entry(entry, READ_CONTROL | WRITE_DAC);
  if (!handle.valid()) return windows_status(GetLastError(), "open", entry);
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(handle.get(), &facts)) return windows_status(GetLastError(), "examine", entry);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Status::ok();
  if (privacy_refusal(handle.get()).empty()) return Status::ok();
  OwnerOnlySecurity security;
  if (security.descriptor() == nullptr) return windows_status(GetLastError(), "change permissions of", entry);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(security.descriptor(), &present, &dacl, &defaulted);
  const DWORD error = SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, dacl, nullptr);
  if (error != ERROR_SUCCESS) return windows_status(error, "change permissions of", entry);
  return Status::ok();
}

Result<std::filesystem::path> private_temp_folder(const std::string& name, bool create) {
  const std::filesystem::path folder = temp_folder() / wide_text(name);
  if (create) {
    OwnerOnlySecurity security;
    if (!CreateDirectoryW(system_path(folder).c_str(), security.attributes()) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return windows_status(GetLastError(), "create folder", folder);
    }
  }
  // The temp folder may be shared: anyone may have made this name first.
  UniqueHandle handle = open_entry(folder, READ_CONTROL | FILE_READ_ATTRIBUTES);
  if (!handle.valid()) return windows_status(GetLastError(), "examine", folder);
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(handle.get(), &facts)) return windows_status(GetLastError(), "examine", folder);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !privacy_refusal(handle.get()).empty()) {
    return Status::error(Status::Kind::kPermissionDenied,
                         "use folder " + utf8_text(folder.native()) + ": not a private folder of this user");
  }
  return folder;
}

Result<std::string> read_whole_file(const std::filesystem::path& file) {
  UniqueHandle handle(CreateFileW(system_path(file).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return windows_status(GetLastError(), "open", file);
  return read_open_file(handle.get(), file);
}

Result<std::string> read_private_file(const std::filesystem::path& file) {
  UniqueHandle handle = open_entry(file, GENERIC_READ | READ_CONTROL);
  if (!handle.valid()) return windows_status(GetLastError(), "open", file);
  BY_HANDLE_FILE_INFORMATION facts{};
  std::string refusal;
  if (!GetFileInformationByHandle(handle.get(), &facts)) {
    refusal = "cannot be examined: " + windows_error_text(GetLastError());
  } else if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refusal = "is a link";
  } else if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refusal = "is not a regular file";
  } else {
    refusal = privacy_refusal(handle.get());
  }
  if (!refusal.empty()) {
    return Status::error(Status::Kind::kPermissionDenied, "refused " + utf8_text(file.native()) + ": it " + refusal);
  }
  return read_open_file(handle.get(), file);
}

// On Windows the prepared temporary stays open (folder_ holds its handle as a C runtime
// descriptor), shared for rename and delete: it can be read back and removed by handle
// wherever its folder is moved meanwhile, while the rename into place goes by the
// paths, so a moved folder makes it fail rather than land elsewhere.
namespace {

HANDLE prepared_handle(int descriptor) {
  return descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

Result<PreparedFile> PreparedFile::write(const std::filesystem::path& file, std::string_view bytes,
                                         FileAccess access) {
  return write_pieces(file, [bytes](const Pieces& put) { return put(bytes); }, access);
}

Result<PreparedFile> PreparedFile::write_pieces(const std::filesystem::path& file,
                                                const std::function<Status(const Pieces&)>& make, FileAccess access) {
  const std::string tag = random_text(system_random(), 12, "abcdefghijklmnopqrstuvwxyz0123456789");
  std::filesystem::path temporary = parent_of(file) / (file.filename().native() + L".tmp-" + wide_text(tag));
  OwnerOnlySecurity security;
  UniqueHandle handle(CreateFileW(system_path(temporary).c_str(),
                                  GENERIC_READ | GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  access == FileAccess::kOwnerOnly ? security.attributes() : nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return windows_status(GetLastError(), "create", temporary);
  Status status = make([&](std::string_view piece) {
    return write_whole(handle.get(), piece) ? Status::ok() : windows_status(GetLastError(), "write", temporary);
  });
  if (status.is_ok() && !FlushFileBuffers(handle.get())) status = windows_status(GetLastError(), "flush", temporary);
  if (!status.is_ok()) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(handle.get(), FileDispositionInfo, &gone, sizeof gone);
    return status;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
  if (descriptor < 0) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(handle.get(), FileDispositionInfo, &gone, sizeof gone);
    return Status::io_error("create " + utf8_text(temporary.native()) + ": no descriptor left");
  }
  handle.release();
  return PreparedFile(file, std::move(temporary), descriptor);
}

Status PreparedFile::read_back(const std::function<void(std::string_view)>& take) const {
  if (temporary_.empty()) return Status::invalid("read " + utf8_text(file_.native()) + ": nothing prepared");
  const HANDLE handle = prepared_handle(folder_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) return windows_status(GetLastError(), "read", temporary_);
  std::string buffer(1 << 20, '\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return windows_status(GetLastError(), "read", temporary_);
    }
    if (got == 0) return Status::ok();
    take(std::string_view(buffer.data(), got));
  }
}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : file_(std::move(other.file_)),
      temporary_(std::exchange(other.temporary_, {})),
      folder_(std::exchange(other.folder_, -1)) {}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    temporary_ = std::exchange(other.temporary_, {});
    folder_ = std::exchange(other.folder_, -1);
  }
  return *this;
}

PreparedFile::~PreparedFile() { discard(); }

void PreparedFile::discard() {
  if (!temporary_.empty() && folder_ >= 0) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(prepared_handle(folder_), FileDispositionInfo, &gone, sizeof gone);
  }
  temporary_.clear();
  if (folder_ >= 0) _close(folder_);
  folder_ = -1;
}

Status PreparedFile::commit() {
  if (temporary_.empty()) return Status::invalid("commit " + utf8_text(file_.native()) + ": nothing prepared");
  // It counts as written now, whenever it was prepared.
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  if (!SetFileTime(prepared_handle(folder_), nullptr, nullptr, &now)) {
    return windows_status(GetLastError(), "stamp", temporary_);
  }
  // Write-through: the call returns once the rename is on the device. A failed rename
  // keeps the temporary, still readable, until this object goes.
  if (!MoveFileExW(system_path(temporary_).c_str(), system_path(file_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return windows_status(GetLastError(), "rename", temporary_);
  }
  temporary_.clear();
  discard();
  return Status::ok();
}

Status replace_file_atomically(const std::filesystem::path& file, std::string_view bytes, FileAccess access) {
  Result<PreparedFile> prepared = PreparedFile::write(file, bytes, access);
  if (!prepared.is_ok()) return prepared.status();
  return prepared.value().commit();
}

Status append_to_file_durably(const std::filesystem::path& file, std::string_view bytes) {
  OwnerOnlySecurity security;
  UniqueHandle handle(CreateFileW(system_path(file).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  security.attributes(), OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return windows_status(GetLastError(), "open", file);
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(handle.get(), &facts)) return windows_status(GetLastError(), "examine", file);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Status::error(Status::Kind::kPermissionDenied, "open " + utf8_text(file.native()) + ": it is a link");
  }
  LARGE_INTEGER old_size{};
  old_size.LowPart = facts.nFileSizeLow;
  old_size.HighPart = static_cast<LONG>(facts.nFileSizeHigh);
  if (!SetFilePointerEx(handle.get(), old_size, nullptr, FILE_BEGIN)) {
    return windows_status(GetLastError(), "append to", file);
  }
  if (!write_whole(handle.get(), bytes)) {
    const Status failed = windows_status(GetLastError(), "append to", file);
    // A half-written line would break every line after it: take it back.
    SetFilePointerEx(handle.get(), old_size, nullptr, FILE_BEGIN);
    SetEndOfFile(handle.get());
    return failed;
  }
  if (!FlushFileBuffers(handle.get())) return windows_status(GetLastError(), "flush", file);
  return Status::ok();
}

}  // namespace vorn::platform
