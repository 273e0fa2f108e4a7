// The names come from platform::replace_file_atomically ("<file>.tmp-" + 12 characters).
#include "app/leftover_files.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "app/part_file_list.hpp"
#include "platform/folder_entries.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTagLength = 12;

std::size_t remove_matching(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return 0;
  for (const platform::FolderEntry& entry : entries.value()) {
    if (is_interrupted_write_name(entry.name) && platform::delete_folder_entry(folder / entry.name).is_ok()) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace

bool is_interrupted_write_name(std::string_view name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos) return false;
  const std::string_view base = name.substr(0, mark);
  const std::string_view tag = name.substr(mark + kTemporaryMark.size());
  const bool is_tag = tag.size() == kTagLength && std::all_of(tag.begin(), tag.end(), is_ascii_lower_alnum);
  const bool is_certificate_file = base.starts_with("cert_") && (base.ends_with(".json") || base.ends_with(".json.sig"));
  // The central record's outbox files ("<receiver>-<20 digits>.json") and its password.
  const bool is_outbox_file = (base.starts_with("postgresql") || base.starts_with("syslog")) &&
                              (base.ends_with(".json") || base.ends_with(".queued"));
  const bool is_ours = base == "settings.json" || base == kPartListFileName || base == "signing_key.pem" ||
                       base == "signing_key.pub.pem" || base == "central_record_postgresql.password" ||
                       is_outbox_file || (is_certificate_file && base.size() > 10);
  return is_tag && is_ours;
}

namespace {

// A signature is written before its certificate file; a kill between the two leaves
// a signature of nothing.
std::size_t remove_orphan_signatures(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  const auto entries = platform::list_folder_with_write_times(folder);
  if (!entries.is_ok()) return 0;
  std::set<std::string> names;
  for (const platform::FolderEntry& entry : entries.value()) names.insert(entry.name);
  for (const std::string& name : names) {
    if (!name.starts_with("cert_") || !name.ends_with(".json.sig")) continue;
    if (!names.contains(name.substr(0, name.size() - 4)) && platform::delete_folder_entry(folder / name).is_ok()) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace

std::size_t remove_leftover_files(const DataFolders& folders) {
  return remove_matching(folders.app_data) + remove_matching(folders.certificates) +
         remove_matching(folders.app_data / "outbox") +
         remove_orphan_signatures(folders.certificates) + remove_interrupted_part_files(folders.app_data);
}

}  // namespace vorn
