// What a Windows volume keeps of files and names beyond the reach of any overwrite: its
// Volume Shadow Copies and its USN change journal. These only look: nothing here
// deletes or changes either, which stays the operator's own choice. Bodies in
// linux/retained_copies_linux.cpp (nothing applies) and windows/retained_copies_windows.cpp.
// Any thread; a call may block for as long as the system takes (WMI can hang), so the
// caller bounds the wait.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/status.hpp"

namespace vorn::platform {

// Whether this system keeps either for its volumes at all; false on Linux.
bool keeps_retained_copies();

// How many shadow copies hold the volume whose root is `volume_root` ("C:\", or a
// folder a volume is mounted on). kPermissionDenied when listing them needs
// administrator rights; any other failure with the system's reason as its message.
Result<std::uint64_t> count_shadow_copies(std::string_view volume_root);

// Whether the volume's change journal is active; failures as above.
Result<bool> is_change_journal_active(std::string_view volume_root);

}  // namespace vorn::platform
