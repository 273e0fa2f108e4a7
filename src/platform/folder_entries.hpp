// Folder listings with each entry's last-write time, and plain deletion of one entry:
// what the certificate vault needs to load its files newest first and prune them.
// Bodies in linux/folder_entries_linux.cpp. Any thread; no shared state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/status.hpp"

namespace vorn::platform {

struct FolderEntry {
  std::string name;  // the name's bytes as the system gives them (not checked as UTF-8)
  // The entry's own last-write time (a link is not followed); nothing when the entry
  // vanished or could not be examined between listing and looking.
  std::optional<std::chrono::system_clock::time_point> last_write_time;
  // Its length and inode, looked at with the time (0 when the time is missing): a file
  // replaced atomically gets a new inode even when its length and time stay.
  std::uint64_t size_bytes = 0;
  std::uint64_t inode = 0;
};

// Every entry other than "." and "..", in the order the system lists them.
Result<std::vector<FolderEntry>> list_folder_with_write_times(const std::filesystem::path& folder);

// An ordinary delete of one non-folder entry; nothing is overwritten first.
Status delete_folder_entry(const std::filesystem::path& file);

// Sets a file's last-write time (tests use it to give files a known order).
Status set_file_write_time(const std::filesystem::path& file, std::chrono::system_clock::time_point when);

}  // namespace vorn::platform
