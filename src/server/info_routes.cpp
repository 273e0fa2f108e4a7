// Information, native picker and update check routes. None of them touches the job
// state. The picker and the update check block the server thread while they run.
#include <chrono>

#include "app/build_settings.hpp"
#include "platform/child_process.hpp"
#include "platform/path_text.hpp"
#include "platform/platform.hpp"
#include "server/algorithm_json.hpp"
#include "server/path_json.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "server/storage_json.hpp"
#include "server/update_check.hpp"
#include "storage/storage_profile.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

HttpReply info_route(ServerContext& context, const HttpRequest&) {
  // The vault folder, so a command-line client can name the files of its certificate.
  return json_reply(Json{{"algorithms", algorithm_listing_json()},
                         {"certificate_folder", platform::path_text(context.folders.certificates)},
                         {"drive", storage_profile_to_json(detect_storage_profile(platform::system_root()))},
                         {"os_platform", platform::system_name()},
                         {"version", kDisplayVersion}});
}

HttpReply system_dialog_route(ServerContext& context, const HttpRequest& request) {
  const std::string type = string_member(read_json_body_or_null(request), "type", "file");
  const bool folders = (type == "directory" || type == "folder");
  const Result<DialogChoice> choice = context.dialogs->pick_paths(folders);
  if (!choice.is_ok()) {
    return json_reply(
        Json{{"cancelled", false}, {"error", choice.status().message()}, {"items", Json::array()}, {"success", false}});
  }
  Json items = Json::array();
  if (!choice.value().cancelled) {
    const auto deadline = std::chrono::steady_clock::now() + kFolderMeasureBudget;
    for (const std::string& path : choice.value().paths) items.push_back(path_item_json(path, deadline));
  }
  return json_reply(Json{{"cancelled", choice.value().cancelled}, {"items", std::move(items)}, {"success", true}});
}

HttpReply update_failure(const std::string& message) {
  return json_reply(Json{{"current_version", kCurrentVersion}, {"error", message}, {"success", false}});
}

HttpReply check_update_route(ServerContext&, const HttpRequest&) {
  const std::string manifest_url = kUpdateManifestUrl;
  // curl's own 6 s limit bounds the transfer; the outer limit only guards against a
  // child that never ends.
  const Result<platform::ChildOutcome> run =
      platform::run_program("curl", {"-sL", "--max-time", "6", manifest_url}, std::chrono::seconds(60));
  if (!run.is_ok() || run.value().exit_code != 0) {
    return update_failure("Unable to reach " + url_host_name(manifest_url) + " (offline or unreachable).");
  }
  const std::optional<Json> document = parse_json_document(utf8_lossy(run.value().standard_output));
  if (!document) return update_failure("Update manifest not yet published on server.");
  const UpdateManifest manifest = read_update_manifest(*document, kDownloadPageUrl);
  return json_reply(Json{{"current_version", kCurrentVersion},
                         {"download_url", manifest.download_url},
                         {"latest_version", manifest.version},
                         {"notes", manifest.notes},
                         {"pub_date", manifest.pub_date},
                         {"success", true},
                         {"update_available", is_newer_version(manifest.version, kCurrentVersion)}});
}

}  // namespace

std::vector<Route> info_routes() {
  return {
      {"/api/info", TokenRule::kNone, info_route},
      {"/api/open-system-dialog", TokenRule::kAlways, system_dialog_route},
      {"/api/check-update", TokenRule::kNone, check_update_route},
  };
}

}  // namespace vorn
