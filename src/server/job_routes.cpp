// Job routes: scan targets, start a shred or free-space job, report status, cancel.
// Validation of targets happens inside the jobs; these routes only read the request
// and call the jobs wing. One job at a time.
#include <algorithm>
#include <chrono>
#include <variant>

#include "engine/algorithm_catalogue.hpp"
#include "jobs/job_control.hpp"
#include "platform/path_text.hpp"
#include "platform/platform.hpp"
#include "server/path_json.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "server/storage_json.hpp"
#include "server/target_pin_json.hpp"
#include "storage/storage_profile.hpp"
#include "util/size_text.hpp"

namespace vorn {
namespace {


HttpReply busy_reply() {
  HttpReply reply = error_reply("A job is already running; wait for it to finish or cancel it first.");
  reply.status = 409;
  return reply;
}

HttpReply start_reply(const JobStartResult& start) {
  switch (start.outcome) {
    case JobStart::kStarted:
      return json_reply(Json{{"status", "started"}});
    case JobStart::kBusy:
      return busy_reply();
    case JobStart::kNoThread:
      break;
  }
  return error_reply("Could not start the job: " + start.error);
}

HttpReply refusal(int status, std::string_view message) {
  HttpReply reply = error_reply(message);
  reply.status = status;
  return reply;
}

// The string paths of a scan or shred body, or a refusal when there are more than a
// job may hold.
std::optional<HttpReply> too_many_paths(const std::vector<std::string>& paths) {
  if (paths.size() <= kMaxPathsPerJob) return std::nullopt;
  return refusal(413, "Refused: a job holds at most " + std::to_string(kMaxPathsPerJob) + " paths; this one has " +
                          std::to_string(paths.size()) + ".");
}

// The folder of a free-space request. Unlike the other routes, a body that does not
// say exactly what to wipe is refused: taking it as "no members" would start filling
// the system volume. Only an absent "mount_point" takes the default.
std::variant<std::string, HttpReply> free_space_target(const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  if (!body.is_object()) {
    return refusal(400, "Refused: the request body must be a JSON object such as {\"mount_point\": \"/mnt/data\"}.");
  }
  for (const auto& [key, value] : body.items()) {
    if (key != "mount_point") return refusal(400, "Refused: unknown member \"" + key + "\"; only \"mount_point\" is read.");
  }
  const auto found = body.find("mount_point");
  if (found == body.end()) return platform::system_root();
  if (!found->is_string()) return refusal(400, "Refused: \"mount_point\" must be a string.");
  const std::string& folder = found->get_ref<const std::string&>();
  // A NUL would cut the path short where the system reads it.
  if (!platform::is_absolute_path_text(folder) || folder.find('\0') != std::string::npos) {
    return refusal(400, "Refused: \"mount_point\" must be an absolute folder path.");
  }
  return folder;
}

HttpReply status_route(ServerContext& context, const HttpRequest&) {
  const JobStatus status = context.jobs->status();
  return json_reply(Json{
      {"is_running", status.is_running},
      {"progress_pct", status.progress_pct},
      {"current_idx", status.current_idx},
      {"total_items", status.total_items},
      {"current_status", status.status_text},
      {"bytes_written", status.bytes_written},
      {"elapsed_seconds", status.elapsed_seconds},
      {"has_certificate", status.has_certificate},
      {"certificate_ready", status.has_certificate},
      {"certificate_stored", status.is_certificate_stored},
      {"certificate_warning", status.certificate_warning},
      {"certificates_unstored", status.certificates_unstored},
      // The overwrite work of a shred job in bytes, so the console's bar and speed
      // move within one large file.
      {"work_bytes_total", status.work_bytes_total},
      {"work_bytes_done", status.work_bytes_done},
      // The follow-up wipe of a shred job, a stage of its own with its own bytes: the
      // overwrite figures above are complete by then.
      {"stage", status.stage},
      {"stage_volume", status.stage_volume},
      {"stage_bytes_done", status.stage_bytes_done},
      {"stage_bytes_total", status.stage_bytes_total},
      // Which job the figures are of, its certificate once it has one, and how a
      // free-space job ended: what a command-line client waits for.
      {"job_serial", status.job_serial},
      {"certificate_id", status.certificate_id},
      {"fill_outcome", status.fill_outcome},
      {"job_kind", status.job_kind},
      // Records of the vault's history not yet confirmed by the organisation's receivers.
      {"central_records_waiting", context.jobs->central_records_waiting()},
  });
}

HttpReply scan_route(ServerContext&, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  const std::vector<std::string> paths = string_array_member(body, "paths");
  if (std::optional<HttpReply> refused = too_many_paths(paths)) return *std::move(refused);
  Json items = Json::array();
  // The volume of each item, once each: what the storage means for this selection.
  Json volumes = Json::array();
  std::uint64_t total = 0;
  const auto deadline = std::chrono::steady_clock::now() + kFolderMeasureBudget;
  for (const std::string& path : paths) {
    Json item = path_item_json(path, deadline);
    total += item["size_bytes"].get<std::uint64_t>();
    if (item["exists"].get<bool>()) {
      Json volume = storage_profile_to_json(detect_storage_profile(path));
      const bool is_new = std::none_of(volumes.begin(), volumes.end(), [&volume](const Json& known) {
        return known["mount_point"] == volume["mount_point"];
      });
      if (is_new) volumes.push_back(std::move(volume));
    }
    items.push_back(std::move(item));
  }
  const std::size_t count = items.size();
  return json_reply(Json{{"drive", storage_profile_to_json(detect_storage_profile(platform::system_root()))},
                         {"items", std::move(items)},
                         {"volumes", std::move(volumes)},
                         {"total_items", count},
                         {"total_size_bytes", total},
                         {"total_size_formatted", format_size(total)}});
}

HttpReply shred_route(ServerContext& context, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  ShredJobParams params;
  params.paths = string_array_member(body, "paths");
  if (std::optional<HttpReply> refused = too_many_paths(params.paths)) return *std::move(refused);
  for (std::string& path : params.paths) path = platform::target_path_text(path);
  auto pins = read_target_pins(body, params.paths);
  if (HttpReply* refused = std::get_if<HttpReply>(&pins)) return std::move(*refused);
  params.pins = std::get<std::vector<TargetPin>>(std::move(pins));
  params.algorithm = get_algorithm(string_member(body, "algorithm", kDefaultAlgorithmId));
  params.wipe_slack = bool_member(body, "wipe_slack", true);
  params.obfuscate = bool_member(body, "obfuscate", true);
  params.verify = bool_member(body, "verify", true);
  params.issue_trim = bool_member(body, "issue_trim", true);
  params.follow_up_wipe = bool_member(body, "follow_up_wipe", true);
  return start_reply(context.jobs->start_shred(std::move(params)));
}

HttpReply wipe_free_space_route(ServerContext& context, const HttpRequest& request) {
  std::variant<std::string, HttpReply> parsed = free_space_target(request);
  if (HttpReply* refused = std::get_if<HttpReply>(&parsed)) return std::move(*refused);
  return start_reply(context.jobs->start_free_space(std::get<std::string>(std::move(parsed))));
}

HttpReply cancel_route(ServerContext& context, const HttpRequest&) {
  context.jobs->cancel();
  return json_reply(Json{{"success", true}});
}

}  // namespace

std::vector<Route> job_routes() {
  return {
      {"/api/status", TokenRule::kNone, status_route},
      {"/api/scan", TokenRule::kAlways, scan_route},
      {"/api/shred", TokenRule::kAlways, shred_route},
      {"/api/wipe-free-space", TokenRule::kAlways, wipe_free_space_route},
      {"/api/cancel", TokenRule::kAlways, cancel_route},
  };
}

}  // namespace vorn
