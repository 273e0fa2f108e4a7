// Data folder location and creation.
#include "app/data_folders.hpp"

#include "platform/platform.hpp"

namespace vorn {
namespace {

std::optional<std::filesystem::path> absolute_folder(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::filesystem::path folder(*text);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

DataFolders locate_data_folders(const EnvironmentLookup& environment, const std::filesystem::path& temp_folder) {
  std::filesystem::path base = temp_folder;
  if (auto xdg = absolute_folder(environment("XDG_DATA_HOME"))) {
    base = *xdg;
  } else if (auto home = absolute_folder(environment("HOME"))) {
    base = *home / ".local" / "share";
  }
  DataFolders folders;
  folders.app_data = base / "VornShredder";
  folders.certificates = folders.app_data / "certificates";
  folders.web_view = folders.app_data / "WebView2";
  return folders;
}

DataFolders locate_data_folders() {
  return locate_data_folders(platform::environment_text, platform::temp_folder());
}

void ensure_data_folders(const DataFolders& folders) {
  (void)platform::create_folders(folders.app_data);
  (void)platform::create_folders(folders.certificates);
}

}  // namespace vorn
