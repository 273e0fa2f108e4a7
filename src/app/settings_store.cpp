// Settings load and save.
#include "app/settings_store.hpp"

#include "platform/platform.hpp"

namespace vorn {
namespace {

std::filesystem::path settings_file(const std::filesystem::path& folder) { return folder / "settings.json"; }

}  // namespace

Json default_settings_document(const std::string& operator_name) {
  return Json{
      {"audit", {{"mask_paths", false}, {"retention_policy", "unlimited"}}},
      {"defaults",
       {{"obfuscate", true}, {"security_level", "quick"}, {"sound", true}, {"verify", true}, {"wipe_slack", true}}},
      {"operator_name", operator_name},
      {"organization", {{"company_name", ""}}},
  };
}

Json load_settings(const std::filesystem::path& app_data_folder) {
  (void)platform::create_folders(app_data_folder);
  const Result<std::string> content = platform::read_whole_file(settings_file(app_data_folder));
  if (content.is_ok()) {
    if (std::optional<Json> document = parse_json_document(content.value())) return *std::move(document);
  }
  // The user name is looked up afresh each time.
  return default_settings_document(platform::login_user_name().value_or("Security Administrator"));
}

bool save_settings(const std::filesystem::path& app_data_folder, const Json& value) {
  (void)platform::create_folders(app_data_folder);
  return platform::replace_file_atomically(settings_file(app_data_folder), to_indented_json(value)).is_ok();
}

}  // namespace vorn
