// What every Windows body shares: UTF-8 <-> UTF-16 text, wide paths the system takes
// whatever their length, the last error as a Status, an owner-only security
// descriptor, the numbering of users by SID, and the "not supported on Windows yet"
// failure of unfinished parts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.hpp"

namespace vorn::platform {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

// The path as the wide API takes it: absolute ones past MAX_PATH get the "\\?\" prefix.
std::wstring system_path(const std::filesystem::path& path);

// The system's text of a Win32 error code, without its trailing line end.
std::string windows_error_text(DWORD error);
// kNotFound for missing files and folders, kPermissionDenied for access and sharing
// refusals, else kIoError; "create C:\x\y: Access is denied."
Status::Kind windows_error_kind(DWORD error);
Status windows_status(DWORD error, std::string_view operation, const std::filesystem::path& path);

// A part of the platform layer that the Windows build does not have yet: it fails
// rather than pretend, and touches nothing.
Status not_supported_yet(std::string_view what);

// Security attributes that give the running user alone full access (a protected DACL
// with one entry), for the program's own files and folders. Empty on failure.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity();
  ~OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
  // Nothing (the default security) when the descriptor could not be built.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }
  PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Whether this process runs under Wine (its ntdll exports its version; Windows' does not).
bool runs_under_wine();

// The running user's SID as text ("S-1-5-21-..."); empty when the token cannot be read.
std::wstring this_user_sid_text();

// A process's token user (a TOKEN_USER and the SID it points to); empty when the token
// cannot be read. sid_of gives its SID, nullptr for an empty one.
std::vector<unsigned char> token_user_of(HANDLE process);
PSID sid_of(std::vector<unsigned char>& token_user);
// This process's own SID, read once; nullptr when its token cannot be read.
PSID this_process_sid();

// The number under which the program knows a user of any SID (a file's owner, a peer's
// or a process's user): this process's own SID is this_user(); any other SID is its
// last part (its RID), except that another SID with our RID is kNoUserNumber, so a SID
// that differs from ours anywhere never passes for ours. nullptr is kNoUserNumber.
inline constexpr std::uint32_t kNoUserNumber = 0xFFFFFFFEu;
std::uint32_t user_number_of(PSID sid);
// The last part of a SID (its RID); kNoUserNumber for a SID that has none.
std::uint32_t relative_id_of(PSID sid);

// Closes a handle when it goes.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Writes every byte or fails (the handle's own error in GetLastError()).
bool write_whole(HANDLE file, std::string_view bytes);

}  // namespace vorn::platform
