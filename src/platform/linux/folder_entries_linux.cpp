// Folder listing with write times, deletion and write-time setting on Linux.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folder_entries.hpp"
#include "platform/linux/errno_status.hpp"

namespace vorn::platform {
namespace {

std::chrono::system_clock::time_point to_time_point(const timespec& time) {
  using namespace std::chrono;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(time.tv_sec) + nanoseconds(time.tv_nsec)));
}

}  // namespace

// Lists one level, in the order readdir gives, without "." and "..".
Result<std::vector<FolderEntry>> list_folder_with_write_times(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_status(errno, "open folder", folder);
  // On success the stream owns `fd` and closedir closes it; only a failure leaves it to be closed
  // here. Until then fstatat can go on using it.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return errno_status(error, "list folder", folder);
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure. Only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int error = errno;
      ::closedir(dir);
      if (error != 0) return errno_status(error, "list folder", folder);
      return entries;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry item{name, std::nullopt};
    struct stat info {};
    // A link is described by its own facts, not its target's. An entry that cannot be examined,
    // perhaps because it was just deleted, is still listed, without a write time.
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      item.last_write_time = to_time_point(info.st_mtim);
      item.size_bytes = static_cast<std::uint64_t>(info.st_size);
      item.inode = static_cast<std::uint64_t>(info.st_ino);
    }
    entries.push_back(std::move(item));
  }
}

// Removes a link itself, not its target. A missing file is an error here.
Status delete_folder_entry(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0) return errno_status(errno, "delete", file);
  return Status::ok();
}

Status set_file_write_time(const std::filesystem::path& file, std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(when.time_since_epoch());
  // Rounds down so that the nanoseconds stay within 0 to 999999999 for times before 1970 too: -1.5
  // s becomes -2 s plus 500000000 ns. Truncation would give -1 s and a negative rest, which
  // utimensat rejects.
  const auto whole = floor<seconds>(since_epoch);
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // access time unchanged
  times[1].tv_sec = static_cast<time_t>(whole.count());
  times[1].tv_nsec = static_cast<long>((since_epoch - whole).count());
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) return errno_status(errno, "set write time", file);
  return Status::ok();
}

}  // namespace vorn::platform
