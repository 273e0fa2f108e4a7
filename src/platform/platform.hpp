// The thin layer between the program and the operating system. Everything that
// needs an OS header lives behind these functions; bodies are in linux/ (and a
// windows/ folder later), picked by CMake. errno never escapes: failures come back
// as a Status whose message names the path and the operation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/socket_handle.hpp"
#include "util/status.hpp"

namespace vorn::platform {

// The variable's value when it is set and is valid UTF-8 text (it may be empty).
std::optional<std::string> environment_text(const std::string& name);

// The drive the system runs from, as the safety policy names it: %SystemDrive%
// upper-cased on Windows ("C:" when it is unset), "/" on Linux.
std::string system_drive();

// The root folder of the system's volume: "/", or the system drive's ("C:\\").
std::string system_root();

// The operating system's name as the console's information gives it: "linux" or "windows".
std::string system_name();

// The signed-in user's name: $USER, then $LOGNAME, then the account of the real
// user id. Nothing when none of them gives a name.
std::optional<std::string> login_user_name();

// The machine's host name, or nothing when the system will not tell.
std::optional<std::string> host_name();

// The folder for temporary files ($TMPDIR, else /tmp).
std::filesystem::path temp_folder();

// The system's own folder for a user's local program data, where it names one
// (%LOCALAPPDATA% on Windows); nothing on Linux, where the XDG variables decide.
std::optional<std::filesystem::path> user_local_data_folder();

// Creates the folder and its missing parents, each new one owner-only (0700): they
// hold the program's data, which names what the operator destroyed. Ok when it exists.
Status create_folders(const std::filesystem::path& folder);

// Takes group and other access away from an existing entry of this user: a folder
// becomes 0700, a regular file 0600. Links and other users' entries are left alone.
Status make_owner_only(const std::filesystem::path& entry);

// A folder `name` in the temp folder that only this user can enter: created 0700,
// refused when it is a link, belongs to someone else or is open to others. With
// `create` false a missing folder is a kNotFound failure.
Result<std::filesystem::path> private_temp_folder(const std::string& name, bool create);

// The whole content of a regular file.
Result<std::string> read_whole_file(const std::filesystem::path& file);

// The whole content of a file that only this user can read or change: refused with
// kPermissionDenied when it is a link or not a regular file, belongs to another user,
// or is open to group or others. Secrets (the signing key) are read this way.
Result<std::string> read_private_file(const std::filesystem::path& file);

// Replaces the file's content by writing a temporary file beside it, flushing it to
// the device and renaming it over the old one, so a crash or a full disk leaves the
// previous file whole. The temporary file is removed when anything fails. Ok only
// when the content and the rename are durable (the file and its folder flushed).
// The program's own files are owner-only; a file the operator exports is created
// like any file the user saves (0666 less the umask).
enum class FileAccess { kOwnerOnly, kUsual };
Status replace_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                               FileAccess access = FileAccess::kOwnerOnly);

// Appends `bytes` at the end of an owner-only file (created 0600 when missing; a link
// in its place is refused) and flushes it to the device. Ok only when the bytes are
// durable; when the write fails part-way the file is cut back to its old length, so an
// append is all or nothing short of a crash.
Status append_to_file_durably(const std::filesystem::path& file, std::string_view bytes);

// The system's description of the last error of the calling thread (errno).
std::string last_error_text();

// Gives a listening socket exclusive use of its address (SO_REUSEADDR, never
// SO_REUSEPORT), so a second instance fails to bind instead of sharing the port.
// Returns 0 on success like setsockopt.
int configure_listen_socket(SocketHandle socket_handle);

// Keeps SIGINT and SIGTERM from killing the process so that wait_for_stop_signal()
// can take them. Call on the main thread before any other thread starts.
void hold_stop_signals();

// Keeps the allocator to a few arenas: every job runs on a new thread, and one arena
// per thread lets freed buffers pile up as resident memory over many jobs.
void limit_allocator_arenas();

// Raises the soft limit of open descriptors to the hard limit: a desktop's default of
// 1,024 runs out under a flood of connections, and every connection, job file and
// folder handle takes one.
void raise_open_file_limit();

// Blocks until SIGINT or SIGTERM arrives. REQUIRES: hold_stop_signals() was called.
void wait_for_stop_signal();

}  // namespace vorn::platform
