// Job routes: scan targets, start a shred or free-space job, report status, cancel.
// Validation of targets happens inside the jobs; these routes only read the request,
// update the job state and start the worker. One job at a time.
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "engine/job_runner.hpp"
#include "server/path_json.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "server/storage_json.hpp"
#include "storage/free_space_job.hpp"
#include "storage/storage_profile.hpp"
#include "util/size_text.hpp"

namespace vorn {
namespace {

// The root of the system volume stands for the Windows system drive.
constexpr const char* kSystemDrive = "/";

HttpReply busy_reply() {
  HttpReply reply = error_reply("A job is already running; wait for it to finish or cancel it first.");
  reply.status = 409;
  return reply;
}

HttpReply thread_failure_reply(JobState& state, const std::system_error& error) {
  std::lock_guard guard(state.lock);
  state.is_running = false;
  state.status_text = "Ready";
  return error_reply(std::string("Could not start the job: ") + error.what());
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
  if (found == body.end()) return std::string(kSystemDrive);
  if (!found->is_string()) return refusal(400, "Refused: \"mount_point\" must be a string.");
  const std::string& folder = found->get_ref<const std::string&>();
  // A NUL would cut the path short where the system reads it.
  if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos) {
    return refusal(400, "Refused: \"mount_point\" must be an absolute folder path.");
  }
  return folder;
}

HttpReply status_route(ServerContext& context, const HttpRequest&) {
  JobState& state = *context.job_state;
  std::lock_guard guard(state.lock);
  const bool has_certificate = state.last_certificate.has_value();
  return json_reply(Json{
      {"is_running", state.is_running},
      {"progress_pct", state.progress_pct},
      {"current_idx", state.current_idx},
      {"total_items", state.total_items},
      {"current_status", state.status_text},
      {"bytes_written", state.bytes_written},
      {"elapsed_seconds", reported_elapsed_seconds(state, std::chrono::steady_clock::now())},
      {"has_certificate", has_certificate},
      {"certificate_ready", has_certificate},
      {"certificate_stored", has_certificate && state.is_last_certificate_stored},
      {"certificate_warning", state.certificate_warning},
      {"certificates_unstored", state.unstored.size()},
      // The overwrite work of a shred job in bytes, so the console's bar and speed
      // move within one large file.
      {"work_bytes_total", state.work_bytes_total},
      {"work_bytes_done", state.work_bytes_done},
  });
}

HttpReply scan_route(ServerContext&, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  const std::vector<std::string> paths = string_array_member(body, "paths");
  if (std::optional<HttpReply> refused = too_many_paths(paths)) return *std::move(refused);
  Json items = Json::array();
  std::uint64_t total = 0;
  const auto deadline = std::chrono::steady_clock::now() + kFolderMeasureBudget;
  for (const std::string& path : paths) {
    Json item = path_item_json(path, deadline);
    total += item["size_bytes"].get<std::uint64_t>();
    items.push_back(std::move(item));
  }
  const std::size_t count = items.size();
  return json_reply(Json{{"drive", storage_profile_to_json(detect_storage_profile(kSystemDrive))},
                         {"items", std::move(items)},
                         {"total_items", count},
                         {"total_size_bytes", total},
                         {"total_size_formatted", format_size(total)}});
}

HttpReply shred_route(ServerContext& context, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  ShredJobParams params;
  params.paths = string_array_member(body, "paths");
  if (std::optional<HttpReply> refused = too_many_paths(params.paths)) return *std::move(refused);
  params.algorithm = get_algorithm(string_member(body, "algorithm", kDefaultAlgorithmId));
  params.wipe_slack = bool_member(body, "wipe_slack", true);
  params.obfuscate = bool_member(body, "obfuscate", true);
  params.verify = bool_member(body, "verify", true);
  params.issue_trim = bool_member(body, "issue_trim", true);
  params.follow_up_wipe = bool_member(body, "follow_up_wipe", true);

  JobState& state = *context.job_state;
  {
    std::lock_guard guard(state.lock);
    if (state.is_running) return busy_reply();
    state.is_running = true;
    state.progress_pct = 0.0;
    state.current_idx = 0;
    state.total_items = params.paths.size();
    state.work_bytes_total = 0;
    state.work_bytes_done = 0;
    state.bytes_written = 0;  // else the previous free-space job's figure would show
    state.last_certificate.reset();
    state.start_time = std::chrono::steady_clock::now();
    state.elapsed_seconds = 0.0;
    state.cancel_flag->store(false);
    state.status_text = "Shredding in progress...";
  }
  try {
    std::thread(run_shred_job, std::move(params), context.job_state, context.folders).detach();
  } catch (const std::system_error& error) {
    return thread_failure_reply(state, error);
  }
  return json_reply(Json{{"status", "started"}});
}

HttpReply wipe_free_space_route(ServerContext& context, const HttpRequest& request) {
  std::variant<std::string, HttpReply> parsed = free_space_target(request);
  if (HttpReply* refused = std::get_if<HttpReply>(&parsed)) return std::move(*refused);
  const std::string target = std::get<std::string>(std::move(parsed));
  JobState& state = *context.job_state;
  CancelFlag cancel;
  {
    std::lock_guard guard(state.lock);
    if (state.is_running) return busy_reply();
    state.is_running = true;
    state.bytes_written = 0;
    state.cancel_flag->store(false);
    state.status_text = "Wiping unallocated NVMe free space...";
    cancel = cancel_flag_handle(state);
  }
  try {
    std::thread([target, job_state = context.job_state, cancel, app_data = context.folders.app_data] {
      run_free_space_job(target, job_state, cancel, app_data);
    }).detach();
  } catch (const std::system_error& error) {
    return thread_failure_reply(state, error);
  }
  return json_reply(Json{{"status", "started"}});
}

HttpReply cancel_route(ServerContext& context, const HttpRequest&) {
  JobState& state = *context.job_state;
  {
    std::lock_guard guard(state.lock);
    state.cancel_flag->store(true);
  }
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
