// Where the program keeps its data: settings.json, the certificate vault, copies of
// certificates waiting to be stored, the job journal and the web view profile, all
// under one base folder ($XDG_DATA_HOME, else ~/.local/share, else the temp folder).
// All of it is private to the user. Locating is pure; creating goes through platform.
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
  std::filesystem::path pending;       // <base>/VornShredder/pending
  std::filesystem::path job_journal;   // <base>/VornShredder/job_journal.jsonl
  std::filesystem::path vault_index;   // <base>/VornShredder/vault_index.json (summaries of the vault's files)
  std::filesystem::path vault_log;     // <base>/VornShredder/vault_log.jsonl (the vault's hash-chained history)
  std::filesystem::path vault_checkpoint;  // <base>/VornShredder/vault_checkpoint.json (+ .sig), its signed head
  std::filesystem::path signing_key;   // <base>/VornShredder/signing_key.pem (private, 0600)
  std::filesystem::path public_key;    // <base>/VornShredder/signing_key.pub.pem
  std::filesystem::path trusted_keys;  // <base>/VornShredder/trusted_keys (other installations' keys)
  // The temp folder's private sub-folder for pending copies when the data folder's
  // volume is full; its name is tied to app_data so two data folders never mix.
  std::string pending_temp_name;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// A base is usable when it is an absolute path (XDG ignores relative ones).
DataFolders locate_data_folders(const EnvironmentLookup& environment, const std::filesystem::path& temp_folder);

// The folders of this process, from the real environment.
DataFolders locate_data_folders();

// Creates the application data and certificate folders and takes group and other
// access away from the data folder, its sub-folders and their files (an older
// version left them readable to every local user). Failures are ignored (the file
// operations in them fail on their own later).
void ensure_data_folders(const DataFolders& folders);


}  // namespace vorn
