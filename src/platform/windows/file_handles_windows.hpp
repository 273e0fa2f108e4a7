// Handle-level helpers of the shred engine's Windows file system: entries opened
// relative to an open folder handle (NtCreateFile's RootDirectory), never through a
// reparse point; what a handle is (kind, size, links, file id); removal by handle.
// Failures are Statuses whose message is the system's text alone, as the engine
// expects. Every function may be called from any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform::windows_files {

// Error codes mingw's headers lack.
constexpr DWORD kErrorStoppedOnSymlink = 681;
constexpr DWORD kErrorDirectoryNotSupported = 336;

// The system's text of a Win32 error, as a Status of the matching kind.
Status error_status(DWORD error);
// The calling thread's last error.
Status last_error_status();

// A name of one entry of a folder: no separators, no stream suffix (':' would open a
// stream of the entry), not "." or "..".
bool is_entry_name(const std::wstring& name);

enum class EntryShape { kAny, kFolder, kNotFolder };

// Opens `name` inside the folder `folder` with `access` (SYNCHRONIZE is added; I/O on
// the handle is synchronous). A reparse point is opened as itself, never followed,
// unless `follow` is set. `name` is checked with is_entry_name first.
Result<UniqueHandle> open_entry(HANDLE folder, const std::wstring& name, ACCESS_MASK access, EntryShape shape,
                                bool follow = false, ULONG extra_options = 0);

// Makes a new file `name` inside the folder `folder`, opened with `access`; fails
// when the name is taken (never opens or replaces what is there).
Result<UniqueHandle> create_entry(HANDLE folder, const std::wstring& name, ACCESS_MASK access);

// open_entry asking for READ_CONTROL as well, so metadata_of can read the owner; where
// that is refused (another user's entry), opened with `access` alone.
Result<UniqueHandle> open_entry_with_owner(HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                                           EntryShape shape, bool follow = false);

// Opens one named stream (":name:$DATA") of an open file.
Result<UniqueHandle> open_stream(HANDLE file, const std::wstring& stream, ACCESS_MASK access);

// What the handle stands for. A reparse point of any kind reads as a link: the job
// removes it as one and never reaches what it leads to. The owner is read only
// through a handle with READ_CONTROL (else it is "no user").
Result<FileMetadata> metadata_of(HANDLE handle);

// Marks an open entry for deletion: POSIX semantics where the file system has them
// (the name goes at once, even while others hold the file open); else the classic
// disposition, clearing a read-only attribute that refuses it. The handle needs DELETE
// and FILE_WRITE_ATTRIBUTES.
Status delete_by_handle(HANDLE handle);

// Renames the open entry `entry` to `name` inside the folder `folder`, never replacing
// an entry of that name.
Status rename_by_handle(HANDLE entry, HANDLE folder, const std::wstring& name);

// Clears FILE_ATTRIBUTE_READONLY on an open handle (FILE_WRITE_ATTRIBUTES).
Status clear_read_only(HANDLE handle);

}  // namespace vorn::platform::windows_files

namespace vorn::platform::windows_files {

// The file system's name for the volume that holds an open handle, lower case
// ("ntfs", "refs", "fat32"); empty when unknown.
std::string filesystem_name_of(HANDLE handle);

// An open file over `file`. A writable one also opens every named (alternate) data
// stream of the file and gives each the same passes as the file's content, so no
// stream keeps its bytes when the file goes; a stream that cannot be opened fails
// the writes.
std::unique_ptr<OpenFile> make_open_file(UniqueHandle file, bool is_writable);

}  // namespace vorn::platform::windows_files
