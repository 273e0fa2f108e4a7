// Signs of change on Windows. The mount table is not watched yet: changed() always
// says so, which only makes a run read its volume list afresh each time.
#include <windows.h>

#include "platform/change_watch.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

MountTableWatch::MountTableWatch() = default;
MountTableWatch::~MountTableWatch() = default;
bool MountTableWatch::changed() { return true; }

std::optional<std::string> folder_change_stamp(std::string_view folder) {
  UniqueHandle handle(CreateFileW(system_path(std::filesystem::path(wide_text(folder))).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  FILE_BASIC_INFO facts{};
  if (!GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &facts, sizeof facts)) return std::nullopt;
  return std::to_string(facts.LastWriteTime.QuadPart) + ":" + std::to_string(facts.ChangeTime.QuadPart);
}

}  // namespace vorn::platform
