// Where the program keeps its data: settings.json, the certificate vault and the web
// view profile, all under one base folder ($XDG_DATA_HOME, else ~/.local/share, else
// the temp folder). Locating is pure; creating goes through the platform layer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorn {

struct DataFolders {
  std::filesystem::path app_data;      // <base>/VornShredder
  std::filesystem::path certificates;  // <base>/VornShredder/certificates
  std::filesystem::path web_view;      // <base>/VornShredder/WebView2
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// A base is usable when it is an absolute path (XDG ignores relative ones).
DataFolders locate_data_folders(const EnvironmentLookup& environment, const std::filesystem::path& temp_folder);

// The folders of this process, from the real environment.
DataFolders locate_data_folders();

// Creates the application data and certificate folders; failures are ignored (the
// file operations in them fail on their own later).
void ensure_data_folders(const DataFolders& folders);

}  // namespace vorn
