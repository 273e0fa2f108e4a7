// Account home through getpwuid_r; running programs from /proc/<pid>/status, comm and exe.
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/user_account.hpp"
#include "util/utf8_text.hpp"

namespace vorn::platform {
namespace {

bool is_process_folder(const char* name) {
  if (*name == '\0') return false;
  for (const char* at = name; *at != '\0'; ++at) {
    if (std::isdigit(static_cast<unsigned char>(*at)) == 0) return false;
  }
  return true;
}

// The real user id from the "Uid:" line of /proc/<pid>/status.
std::optional<std::uint32_t> real_user_of(const std::string& process) {
  std::ifstream status(process + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    std::uint32_t real = 0;
    if (fields >> real) return real;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string short_name_of(const std::string& process) {
  std::ifstream comm(process + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string executable_name_of(const std::string& process) {
  char target[4096];
  const ssize_t length = ::readlink((process + "/exe").c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string path(target, static_cast<std::size_t>(length));
  // A replaced executable reads "/usr/lib/chromium/chromium (deleted)".
  if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::optional<std::string> account_home_folder() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  const std::string home = found->pw_dir;
  if (!home.starts_with('/') || !is_valid_utf8(home)) return std::nullopt;
  return home;
}

std::optional<std::string> account_sid_text() { return std::nullopt; }

std::vector<std::string> running_program_names(std::uint32_t user) {
  std::vector<std::string> names;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return names;
  while (const dirent* entry = ::readdir(processes)) {
    if (!is_process_folder(entry->d_name)) continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    if (real_user_of(process) != user) continue;
    for (std::string name : {short_name_of(process), executable_name_of(process)}) {
      if (!name.empty()) names.push_back(std::move(name));
    }
  }
  ::closedir(processes);
  return names;
}

bool may_write_reserved_blocks() {
  // The reserve belongs to uid 0 and gid 0 unless tune2fs gave it to others.
  if (::geteuid() == 0 || ::getegid() == 0) return true;
  constexpr unsigned kCapSysResource = 24;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("CapEff:")) continue;
    std::istringstream bits(line.substr(7));
    unsigned long long effective = 0;
    bits >> std::hex >> effective;
    return bits && ((effective >> kCapSysResource) & 1U) != 0;
  }
  return false;
}

}  // namespace vorn::platform
