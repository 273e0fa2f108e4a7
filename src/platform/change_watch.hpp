// Cheap signs that what a shred run cached about the system may be out of date: a
// change of the mount table, a change of a folder's entries. A run keeps its volume
// list and safety environment while these stay quiet, and reads them afresh when
// they do not. Bodies in linux/change_watch_linux.cpp. One watch per thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

// Notices mounts and unmounts in this process's mount namespace.
class MountTableWatch {
 public:
  MountTableWatch();
  ~MountTableWatch();
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;
  // True when the mount table changed since the last call (or since construction),
  // and always true when the table cannot be watched.
  bool changed();

 private:
  int handle_ = -1;
};

// A text that changes whenever an entry is added to, removed from or renamed in
// `folder` (its modification and change times); nothing when it cannot be read.
std::optional<std::string> folder_change_stamp(std::string_view folder);

}  // namespace vorn::platform
