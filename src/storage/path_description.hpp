// What the console is told about a path before it is queued: its last component,
// whether it is a folder, and the size the file system reports for the entry itself
// (following links; a folder's own entry size, never its contents).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct PathDescription {
  std::string path;  // as received
  std::string name;  // last component; "" when there is none
  bool exists = false;  // the entry itself (a dangling link exists)
  bool is_directory = false;
  std::uint64_t size_bytes = 0;  // 0 when the entry cannot be examined
};

PathDescription describe_path(std::string_view path_text);

}  // namespace vorn
