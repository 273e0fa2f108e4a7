// What the privacy scan asks about the user running this program: the home folder the
// account database gives, and the programs that run under the user's id. Read only.
// Bodies in linux/user_account_linux.cpp. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::platform {

// The home folder of the effective user's account entry; nothing when there is none
// or it is not an absolute path of UTF-8 text.
std::optional<std::string> account_home_folder();

// The names of the programs whose processes run with `user` as their real user id:
// each process's short name as the kernel keeps it and its executable's file name
// (the two differ for wrappers and renamed threads). Unsorted, may repeat; processes
// that end while the list is read are left out.
std::vector<std::string> running_program_names(std::uint32_t user);

// Whether this process may write the blocks ext2/3/4 keep for the administrator: root's
// user or group (the default owners of the reserve), or CAP_SYS_RESOURCE.
bool may_write_reserved_blocks();

}  // namespace vorn::platform
