// Part list file: written through a temporary file and a rename, so a kill while it
// is being written leaves the previous list whole.
#include "app/part_file_list.hpp"

#include <algorithm>

#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/json_text.hpp"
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

void record_part_files(const std::filesystem::path& app_data_folder,
                       const std::vector<std::filesystem::path>& parts) {
  const std::filesystem::path list = app_data_folder / kPartListFileName;
  if (parts.empty()) {
    (void)platform::delete_folder_entry(list);
    return;
  }
  (void)platform::create_folders(app_data_folder);
  (void)platform::replace_file_atomically(list, part_list_text(parts));
}

std::size_t remove_interrupted_part_files(const std::filesystem::path& app_data_folder) {
  const std::filesystem::path list = app_data_folder / kPartListFileName;
  const Result<std::string> text = platform::read_whole_file(list);
  if (!text.is_ok()) return 0;
  std::size_t removed = 0;
  for (const std::filesystem::path& part : read_part_list_text(text.value())) {
    if (platform::delete_folder_entry(part).is_ok()) ++removed;
  }
  (void)platform::delete_folder_entry(list);
  return removed;
}

}  // namespace vorn
