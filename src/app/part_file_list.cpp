// Part list file: written through a temporary file and a rename, so a kill while it
// is being written leaves the previous list whole.
#include "app/part_file_list.hpp"

#include <algorithm>

#include "platform/folder_entries.hpp"
#include "platform/path_text.hpp"
#include "platform/platform.hpp"
#include "util/json_text.hpp"
#include "util/sha256.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr std::string_view kPrefix = "_vorn_wipe_part_";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kTagLength = 8;

}  // namespace

bool is_part_file_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const std::size_t separator = name.find('_');
  if (separator == 0 || separator == std::string_view::npos) return false;
  const std::string_view number = name.substr(0, separator);
  const std::string_view tag = name.substr(separator + 1);
  return std::all_of(number.begin(), number.end(), is_ascii_digit) && tag.size() == kTagLength &&
         std::all_of(tag.begin(), tag.end(), is_ascii_lower_alnum);
}

std::string part_list_text(const std::vector<std::filesystem::path>& parts) {
  Json list = Json::array();
  for (const std::filesystem::path& part : parts) list.push_back(part.string());
  return to_compact_json(list);
}

std::vector<std::filesystem::path> read_part_list_text(std::string_view text) {
  std::vector<std::filesystem::path> parts;
  const std::optional<Json> list = parse_json_document(text);
  if (!list || !list->is_array()) return parts;
  for (const Json& entry : *list) {
    if (!entry.is_string()) continue;
    const std::filesystem::path part(entry.get<std::string>());
    if (part.is_absolute() && is_part_file_name(part.filename().string())) parts.push_back(part);
  }
  return parts;
}

namespace {

// The list's place when the data folder cannot take it; named after the data folder,
// so two data folders never share one.
Result<std::filesystem::path> fallback_list(const std::filesystem::path& app_data_folder, bool create) {
  const Result<std::filesystem::path> folder = platform::private_temp_folder(
      "VornShredder-parts-" + sha256_hex(platform::path_text(app_data_folder)).substr(0, 16), create);
  if (!folder.is_ok()) return folder.status();
  return folder.value() / kPartListFileName;
}

// The list and its folder, which holds nothing else.
void remove_fallback_list(const std::filesystem::path& list) {
  (void)platform::delete_folder_entry(list);
  std::error_code ignored;
  std::filesystem::remove(list.parent_path(), ignored);
}

}  // namespace

bool record_part_files(const std::filesystem::path& app_data_folder,
                       const std::vector<std::filesystem::path>& parts) {
  const std::filesystem::path list = app_data_folder / kPartListFileName;
  if (parts.empty()) {
    (void)platform::delete_folder_entry(list);
    if (const auto fallback = fallback_list(app_data_folder, false); fallback.is_ok()) {
      remove_fallback_list(fallback.value());
    }
    return true;
  }
  (void)platform::create_folders(app_data_folder);
  if (platform::replace_file_atomically(list, part_list_text(parts)).is_ok()) return true;
  const Result<std::filesystem::path> place = fallback_list(app_data_folder, true);
  return place.is_ok() && platform::replace_file_atomically(place.value(), part_list_text(parts)).is_ok();
}

std::size_t remove_interrupted_part_files(const std::filesystem::path& app_data_folder) {
  std::vector<std::filesystem::path> lists{app_data_folder / kPartListFileName};
  if (const auto fallback = fallback_list(app_data_folder, false); fallback.is_ok()) lists.push_back(fallback.value());
  std::size_t removed = 0;
  std::vector<std::filesystem::path> folders;
  for (const std::filesystem::path& list : lists) {
    const Result<std::string> text = platform::read_whole_file(list);
    if (!text.is_ok()) continue;
    for (const std::filesystem::path& part : read_part_list_text(text.value())) {
      if (platform::delete_folder_entry(part).is_ok()) ++removed;
      if (std::find(folders.begin(), folders.end(), part.parent_path()) == folders.end()) {
        folders.push_back(part.parent_path());
      }
    }
  }
  for (const std::filesystem::path& folder : folders) {
    const auto entries = platform::list_folder_with_write_times(folder);
    if (!entries.is_ok()) continue;
    for (const platform::FolderEntry& entry : entries.value()) {
      if (is_part_file_name(entry.name) && platform::delete_folder_entry(folder / entry.name).is_ok()) ++removed;
    }
  }
  (void)platform::delete_folder_entry(lists.front());
  if (lists.size() > 1) remove_fallback_list(lists.back());
  return removed;
}

}  // namespace vorn
