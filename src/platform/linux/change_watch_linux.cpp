// Mount table changes through poll() on /proc/self/mountinfo, which reports a
// priority event after every mount or unmount (and clears it as it reports it).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/change_watch.hpp"

namespace vorn::platform {

MountTableWatch::MountTableWatch() : handle_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

MountTableWatch::~MountTableWatch() {
  if (handle_ >= 0) ::close(handle_);
}

bool MountTableWatch::changed() {
  if (handle_ < 0) return true;
  pollfd watched{handle_, POLLPRI, 0};
  const int ready = ::poll(&watched, 1, 0);
  if (ready < 0) return true;
  return ready > 0 && (watched.revents & (POLLPRI | POLLERR)) != 0;
}

std::optional<std::string> folder_change_stamp(std::string_view folder) {
  struct stat info {};
  if (::stat(std::string(folder).c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "/" +
         std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec) + "/" +
         std::to_string(info.st_ino);
}

}  // namespace vorn::platform
