// What the privacy scan asks about the user running this program: the home folder the
// account database gives, the account's SID on Windows, and the programs that run under
// the user's id. Read only. Bodies in linux/ and windows/user_account_*.cpp. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::platform {

// The home folder of the effective user's account entry; nothing when there is none
// or it is not an absolute path of UTF-8 text.
std::optional<std::string> account_home_folder();

// The account's security identifier as text ("S-1-5-21-..."): how Windows names the
// user's own folder of a drive's Recycle Bin. Nothing on Linux.
std::optional<std::string> account_sid_text();

// The names of the programs whose processes run with `user` as their real user id:
// each process's short name as the kernel keeps it and its executable's file name
// (the two differ for wrappers and renamed threads). Unsorted, may repeat; processes
// that end while the list is read are left out. On Windows: the executables' names,
// lower case without ".exe", of the processes whose token user numbers as `user`
// (user_number_of); a process that cannot be opened is left out.
std::vector<std::string> running_program_names(std::uint32_t user);

// Whether this process may write the blocks ext2/3/4 keep for the administrator: root's
// user or group (the default owners of the reserve), or CAP_SYS_RESOURCE.
bool may_write_reserved_blocks();

}  // namespace vorn::platform
