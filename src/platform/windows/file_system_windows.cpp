// The shred engine's file system on Windows: a folder is an open handle, and every
// entry below it is opened relative to that handle with its reparse point (symbolic
// link, junction, mount point) opened as itself, never followed. Renames and deletes
// go through the entry's own handle, so a name swapped meanwhile cannot redirect them.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/windows/file_handles_windows.hpp"

namespace vorn::platform {
namespace {

using windows_files::EntryShape;
using windows_files::error_status;
using windows_files::last_error_status;
using windows_files::metadata_of;
using windows_files::open_entry;

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// A folder whose listing is forbidden can still be passed through and have entries
// opened, renamed and removed by their own handles.
constexpr ACCESS_MASK kPassThroughAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// A handle opened as a folder that turned out to be a reparse point: the name no
// longer leads to a folder of this tree.
Result<UniqueHandle> checked_folder(Result<UniqueHandle> opened) {
  if (!opened.is_ok()) return opened;
  auto facts = metadata_of(opened.value().get());
  if (!facts.is_ok()) return facts.status();
  if (facts.value().kind != FileKind::kDirectory) return error_status(ERROR_DIRECTORY);
  return opened;
}

// The wide form of a name, or nothing when the two forms are not one name: text that is
// not UTF-8 here, or UTF-16 with a lone surrogate from the system, would turn into
// U+FFFD and could name another entry.
std::wstring carried_name(const std::string& name) {
  std::wstring wide = wide_text(name);
  return utf8_text(wide) == name ? wide : std::wstring();
}

ACCESS_MASK access_of(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return FILE_GENERIC_READ;
    case OpenMode::kWrite:
      return FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    case OpenMode::kReadWrite:
      break;
  }
  return FILE_GENERIC_READ | FILE_GENERIC_WRITE;
}

// Reads a folder's entries through its handle, in batches, restarting at the first.
// FileIdBothDirectoryInfo is what NTFS answers fastest; a file system that lacks it
// is asked for FileFullDirectoryInfo.
template <typename Entry>
Result<std::vector<std::wstring>> list_with(HANDLE folder, FILE_INFO_BY_HANDLE_CLASS restart_class,
                                            FILE_INFO_BY_HANDLE_CLASS next_class, DWORD& failure) {
  std::vector<std::wstring> names;
  std::vector<unsigned char> buffer(64 * 1024);
  bool is_first = true;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, is_first ? restart_class : next_class, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES) break;
      failure = error;
      return error_status(error);
    }
    is_first = false;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const Entry*>(buffer.data() + at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(std::move(name));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return names;
}

class WindowsFolder final : public Folder {
 public:
  explicit WindowsFolder(UniqueHandle handle) : handle_(std::move(handle)) {}

  Result<FileMetadata> metadata() override { return metadata_of(handle_.get()); }

  Result<FileMetadata> entry_metadata(const std::string& name) override { return entry_facts(name, false); }

  Result<FileMetadata> followed_metadata(const std::string& name) override { return entry_facts(name, true); }

  std::string filesystem_type_of(const std::string& name) override {
    auto entry = open_entry(handle_.get(), carried_name(name), FILE_READ_ATTRIBUTES, EntryShape::kAny);
    return entry.is_ok() ? windows_files::filesystem_name_of(entry.value().get()) : std::string();
  }

  Result<std::vector<std::string>> list() override {
    DWORD failure = ERROR_SUCCESS;
    auto wide = list_with<FILE_ID_BOTH_DIR_INFO>(handle_.get(), FileIdBothDirectoryRestartInfo,
                                                 FileIdBothDirectoryInfo, failure);
    if (!wide.is_ok() && (failure == ERROR_INVALID_PARAMETER || failure == ERROR_NOT_SUPPORTED)) {
      wide = list_with<FILE_FULL_DIR_INFO>(handle_.get(), FileFullDirectoryRestartInfo, FileFullDirectoryInfo,
                                           failure);
    }
    if (!wide.is_ok()) return wide.status();
    std::vector<std::string> names;
    names.reserve(wide.value().size());
    for (const std::wstring& name : wide.value()) {
      // Names carried byte for byte or not offered: a name that has no UTF-8 form is
      // left in place, and its folder then fails as not empty.
      std::string text = utf8_text(name);
      if (wide_text(text) == name) names.push_back(std::move(text));
    }
    // The file system's order differs between NTFS, FAT and ReFS; name order makes the
    // processing order, and so the certificate, the same on every run.
    std::sort(names.begin(), names.end());
    return names;
  }

  Result<std::unique_ptr<Folder>> open_folder(const std::string& name) override {
    const std::wstring wide = carried_name(name);
    auto opened = windows_files::open_entry_with_owner(handle_.get(), wide, kFolderAccess, EntryShape::kFolder);
    if (!opened.is_ok() && opened.status().kind() == Status::Kind::kPermissionDenied) {
      opened = open_entry(handle_.get(), wide, kPassThroughAccess, EntryShape::kFolder);
    }
    auto folder = checked_folder(std::move(opened));
    if (!folder.is_ok()) return folder.status();
    return std::unique_ptr<Folder>(std::make_unique<WindowsFolder>(std::move(folder).value()));
  }

  Result<std::unique_ptr<OpenFile>> open_file(const std::string& name, OpenMode mode) override {
    const bool is_writable = mode != OpenMode::kRead;
    // Write-through: each write is on its way to the device when it returns, and the
    // flush after a pass leaves nothing of it in the cache.
    auto opened = open_entry(handle_.get(), carried_name(name), access_of(mode), EntryShape::kNotFolder, false,
                             is_writable ? FILE_WRITE_THROUGH : 0);
    if (!opened.is_ok()) return opened.status();
    auto facts = metadata_of(opened.value().get());
    if (!facts.is_ok()) return facts.status();
    // Opened as itself, a reparse point holds no content of ours: never written.
    if (facts.value().kind == FileKind::kSymlink) return error_status(windows_files::kErrorStoppedOnSymlink);
    return windows_files::make_open_file(std::move(opened).value(), is_writable);
  }

  Status add_owner_write(const std::string& name) override {
    auto entry = open_entry(handle_.get(), carried_name(name), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            EntryShape::kAny);
    if (!entry.is_ok()) return entry.status();
    auto facts = metadata_of(entry.value().get());
    if (!facts.is_ok()) return facts.status();
    if (facts.value().kind == FileKind::kSymlink) return Status::ok();
    return windows_files::clear_read_only(entry.value().get());
  }

  Status rename(const std::string& from, const std::string& to) override {
    const std::wstring target = carried_name(to);
    if (!windows_files::is_entry_name(target)) return error_status(ERROR_INVALID_NAME);
    auto entry = open_entry(handle_.get(), carried_name(from), DELETE | FILE_READ_ATTRIBUTES, EntryShape::kAny);
    if (!entry.is_ok()) return entry.status();
    // The new name is relative to this folder's handle, not to a path, and an existing
    // entry is never replaced.
    return windows_files::rename_by_handle(entry.value().get(), handle_.get(), target);
  }

  Status remove_file(const std::string& name) override {
    auto entry = open_entry(handle_.get(), carried_name(name), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            EntryShape::kAny);
    if (!entry.is_ok()) return entry.status();
    auto facts = metadata_of(entry.value().get());
    if (!facts.is_ok()) return facts.status();
    // A junction or a folder link goes as the link it is; a real folder never here.
    if (facts.value().kind == FileKind::kDirectory) return error_status(windows_files::kErrorDirectoryNotSupported);
    return windows_files::delete_by_handle(entry.value().get());
  }

  // NTFS writes a folder's entries out when a handle to it with write access is
  // flushed; the folder's own handle may lack that access, so a second one asks for it.
  Status flush() override {
    UniqueHandle writable(ReOpenFile(handle_.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!writable.valid()) return windows_files::last_error_status();
    if (!FlushFileBuffers(writable.get())) return windows_files::last_error_status();
    return Status::ok();
  }

  Result<std::unique_ptr<Folder>> reopen() override {
    UniqueHandle again(ReOpenFile(handle_.get(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!again.valid()) return windows_files::last_error_status();
    return std::unique_ptr<Folder>(std::make_unique<WindowsFolder>(std::move(again)));
  }

  Status remove_folder(const std::string& name) override {
    auto entry = checked_folder(open_entry(handle_.get(), carried_name(name),
                                           DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                           EntryShape::kFolder));
    if (!entry.is_ok()) return entry.status();
    return windows_files::delete_by_handle(entry.value().get());
  }

 private:
  Result<FileMetadata> entry_facts(const std::string& name, bool follow) {
    auto entry = windows_files::open_entry_with_owner(handle_.get(), carried_name(name), FILE_READ_ATTRIBUTES,
                                                      EntryShape::kAny, follow);
    if (!entry.is_ok()) return entry.status();
    return metadata_of(entry.value().get());
  }

  UniqueHandle handle_;
};

// The operator's path as CreateFileW takes it: '\' separators, a bare drive as its
// root, absolute, and "\\?\" in front when it is longer than MAX_PATH.
std::wstring openable_path(const std::string& path) {
  std::wstring text = carried_name(path);
  std::replace(text.begin(), text.end(), L'/', L'\\');
  if (text.size() == 2 && text[1] == L':') text.push_back(L'\\');
  if (text.starts_with(L"\\\\?\\")) return text;
  const DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (size == 0) return text;
  std::wstring full(size, L'\0');
  const DWORD written = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size) return text;
  full.resize(written);
  if (full.size() < MAX_PATH - 12) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool is_path_text(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos && !carried_name(path).empty();
}

// Reparse points on the way are followed: the operator named this path, and what the
// job does below it goes by handle from here.
Result<UniqueHandle> open_path(const std::string& path, ACCESS_MASK access) {
  UniqueHandle handle(CreateFileW(openable_path(path).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return last_error_status();
  return handle;
}

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<Folder>> open_folder(const std::string& path) override {
    if (!is_path_text(path)) return error_status(ERROR_INVALID_NAME);
    auto opened = open_path(path, kFolderAccess | READ_CONTROL);
    if (!opened.is_ok() && opened.status().kind() == Status::Kind::kPermissionDenied) {
      opened = open_path(path, kFolderAccess);
    }
    if (!opened.is_ok() && opened.status().kind() == Status::Kind::kPermissionDenied) {
      opened = open_path(path, kPassThroughAccess);
    }
    auto folder = checked_folder(std::move(opened));
    if (!folder.is_ok()) return folder.status();
    return std::unique_ptr<Folder>(std::make_unique<WindowsFolder>(std::move(folder).value()));
  }

  Result<FileMetadata> followed_metadata(const std::string& path) override {
    if (!is_path_text(path)) return error_status(ERROR_INVALID_NAME);
    auto opened = open_path(path, FILE_READ_ATTRIBUTES | READ_CONTROL);
    if (!opened.is_ok() && opened.status().kind() == Status::Kind::kPermissionDenied) {
      opened = open_path(path, FILE_READ_ATTRIBUTES);
    }
    if (!opened.is_ok()) return opened.status();
    return metadata_of(opened.value().get());
  }
};

}  // namespace

FileSystem& system_file_system() {
  static WindowsFileSystem file_system;
  return file_system;
}

}  // namespace vorn::platform
