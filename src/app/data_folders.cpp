// Data folder location and creation.
#include "app/data_folders.hpp"

#include "platform/folder_entries.hpp"
#include "platform/path_text.hpp"
#include "platform/platform.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace {

std::optional<std::filesystem::path> absolute_folder(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::filesystem::path folder(*text);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

// Each listed folder 0700 and the regular files directly in it 0600.
void make_private(const std::filesystem::path& folder) {
  if (!platform::make_owner_only(folder).is_ok()) return;
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return;
  for (const platform::FolderEntry& entry : entries.value()) (void)platform::make_owner_only(folder / entry.name);
}

// The program's folders under `base`.
DataFolders data_folders_under(const std::filesystem::path& base) {
  DataFolders folders;
  folders.app_data = base / "VornShredder";
  folders.certificates = folders.app_data / "certificates";
  folders.web_view = folders.app_data / "WebView2";
  folders.pending = folders.app_data / "pending";
  folders.job_journal = folders.app_data / "job_journal.jsonl";
  folders.vault_index = folders.app_data / "vault_index.json";
  folders.vault_log = folders.app_data / "vault_log.jsonl";
  folders.vault_checkpoint = folders.app_data / "vault_checkpoint.json";
  folders.signing_key = folders.app_data / "signing_key.pem";
  folders.public_key = folders.app_data / "signing_key.pub.pem";
  folders.trusted_keys = folders.app_data / "trusted_keys";
  folders.pending_temp_name =
      "VornShredder-pending-" + sha256_hex(platform::path_text(folders.app_data)).substr(0, 16);
  return folders;
}

}  // namespace

DataFolders locate_data_folders(const EnvironmentLookup& environment, const std::filesystem::path& temp_folder) {
  std::filesystem::path base = temp_folder;
  if (auto xdg = absolute_folder(environment("XDG_DATA_HOME"))) {
    base = *xdg;
  } else if (auto home = absolute_folder(environment("HOME"))) {
    base = *home / ".local" / "share";
  }
  return data_folders_under(base);
}

DataFolders locate_data_folders() {
  // Windows names the user's own data folder (%LOCALAPPDATA%); Linux leaves it to the
  // environment's XDG rules above.
  if (auto local = platform::user_local_data_folder()) return data_folders_under(*local);
  return locate_data_folders(platform::environment_text, platform::temp_folder());
}

void ensure_data_folders(const DataFolders& folders) {
  (void)platform::create_folders(folders.app_data);
  (void)platform::create_folders(folders.certificates);
  for (const auto& folder : {folders.app_data, folders.certificates, folders.pending}) make_private(folder);
  // The web profile's own files are WebKit's; closing the folder closes them.
  (void)platform::make_owner_only(folders.web_view);
}

}  // namespace vorn
