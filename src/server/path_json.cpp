// Scan and picked item objects.
#include "server/path_json.hpp"

#include "storage/folder_totals.hpp"
#include "storage/path_description.hpp"
#include "storage/safety_policy.hpp"
#include "util/size_text.hpp"

namespace vorn {
namespace {

Json refusal_of(std::string_view path_text) {
  const SafetyVerdict verdict = check_target(path_text);
  return verdict.allowed ? Json(nullptr) : Json(verdict.refusal);
}

}  // namespace

Json path_item_json(std::string_view path_text, std::chrono::steady_clock::time_point measure_deadline) {
  const PathDescription d = describe_path(path_text);
  // size_bytes stays the entry's own size; what a folder holds is reported beside it.
  Json item{{"error", nullptr},
            {"exists", d.exists},
            {"name", d.name},
            {"path", d.path},
            // The job would refuse it the same way; a client can stop before anything starts.
            {"refusal", refusal_of(path_text)},
            {"size_bytes", d.size_bytes},
            {"size_formatted", format_size(d.size_bytes)},
            {"type", d.is_directory ? "directory" : "file"}};
  if (d.is_directory) {
    const FolderTotals totals = measure_folder(path_text, measure_deadline);
    item["content_bytes"] = totals.bytes;
    item["content_files"] = totals.files;
    item["content_folders"] = totals.folders;
    item["content_mounts"] = totals.mounts_inside;
    item["content_partial"] = totals.is_partial;
    item["content_size_formatted"] = format_size(totals.bytes);
  }
  return item;
}

}  // namespace vorn
