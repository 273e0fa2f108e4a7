// Read-only facts about paths that the safety policy and the storage profile ask of
// the system: the canonical form of a path, whether it is a device, a folder's
// entries. Nothing here changes the file system. Bodies in linux/path_facts_linux.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// The absolute path with every link followed and no "." or ".." left, as UTF-8 text
// (bytes that are not UTF-8 become U+FFFD); nothing when the path cannot be resolved
// (it or a folder on the way does not exist, or may not be searched).
std::optional<std::string> canonical_path_text(std::string_view path);

// Whether `path`, links followed, is a block or character device.
bool is_device_node(std::string_view path);

// Whether `path` itself (not followed) is a symbolic link.
bool is_symbolic_link(std::string_view path);

// The paths of the folders directly inside `folder` (links to folders included), in
// no particular order; empty when it cannot be listed.
std::vector<std::string> subfolder_paths(std::string_view folder);

}  // namespace vorn::platform
