// Whole-volume routes: the volumes the wipe may take (and why not the others), and
// the start of a wipe. The volume is judged from the mount table here and again when
// the job starts; nothing the console sent about it is trusted.
#include <algorithm>
#include <array>
#include <variant>

#include "jobs/job_control.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "storage/volume_selection.hpp"
#include "util/size_text.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

// The standards a whole volume is wiped with (the console offers these three).
constexpr std::array<std::string_view, 3> kVolumeAlgorithms = {"nist_clear", "dod_3pass", "dod_7pass"};
constexpr std::string_view kConfirmWord = "WIPE";

HttpReply refusal(int status, std::string_view message) {
  HttpReply reply = error_reply(message);
  reply.status = status;
  return reply;
}

Json volume_json(const VolumeChoice& choice) {
  const VolumeEntry& volume = choice.volume;
  const std::uint64_t used = volume.total_bytes - std::min(volume.free_bytes, volume.total_bytes);
  return Json{{"mount_point", volume.mount_point},
              {"label", choice.label},
              {"device", volume.device},
              {"filesystem", ascii_upper(volume.filesystem)},
              {"total_bytes", volume.total_bytes},
              {"used_bytes", used},
              {"free_bytes", volume.free_bytes},
              {"total_formatted", format_size(volume.total_bytes)},
              {"used_formatted", format_size(used)},
              {"free_formatted", format_size(volume.free_bytes)},
              {"media", choice.media},
              {"is_removable", volume.is_removable},
              {"is_network", volume.is_network},
              {"is_read_only", volume.is_read_only},
              {"selectable", choice.is_selectable},
              {"reason", choice.reason},
              {"volume_id", volume_identity(volume)}};
}

HttpReply volumes_route(ServerContext& context, const HttpRequest&) {
  Result<std::vector<VolumeChoice>> choices = list_volume_choices(context.folders.app_data);
  if (!choices.is_ok()) return error_reply("Could not read the mounted volumes: " + choices.status().message());
  Json volumes = Json::array();
  for (const VolumeChoice& choice : choices.value()) volumes.push_back(volume_json(choice));
  return json_reply(Json{{"volumes", std::move(volumes)}});
}

// The body of a wipe request, or the refusal that says what is wrong with it.
std::variant<VolumeWipeParams, HttpReply> wipe_params(const HttpRequest& request) {
  const std::optional<Json> body = read_json_body(request);
  if (!body || !body->is_object()) {
    return refusal(400, "Refused: the request body must be a JSON object with \"mount_point\", \"algorithm\", "
                        "\"issue_trim\" and \"confirm\".");
  }
  const auto mount_point = body->find("mount_point");
  if (mount_point == body->end() || !mount_point->is_string() || mount_point->get_ref<const std::string&>().empty()) {
    return refusal(400, "Refused: \"mount_point\" must name the mount point of a volume.");
  }
  const auto confirm = body->find("confirm");
  if (confirm == body->end() || !confirm->is_string() ||
      trim_unicode_white_space(confirm->get_ref<const std::string&>()) != kConfirmWord) {
    return refusal(400, "Refused: type WIPE to confirm that everything on the volume is to be destroyed.");
  }
  const auto named = body->find("algorithm");
  const std::string algorithm = named == body->end() ? std::string(kVolumeAlgorithms[0])
                                : named->is_string()  ? named->get<std::string>()
                                                      : std::string();
  if (std::find(kVolumeAlgorithms.begin(), kVolumeAlgorithms.end(), algorithm) == kVolumeAlgorithms.end()) {
    return refusal(400, "Refused: \"algorithm\" must be one of nist_clear, dod_3pass or dod_7pass.");
  }
  if (const auto trim = body->find("issue_trim"); trim != body->end() && !trim->is_boolean()) {
    return refusal(400, "Refused: \"issue_trim\" must be true or false.");
  }
  const auto volume_id = body->find("volume_id");
  if (volume_id == body->end() || !volume_id->is_string()) {
    return refusal(400, "Refused: \"volume_id\" must name the volume as the volume list gave it.");
  }
  VolumeWipeParams params;
  params.mount_point = mount_point->get<std::string>();
  params.algorithm = get_algorithm(algorithm);
  params.issue_trim = bool_member(*body, "issue_trim", false);
  params.volume_id = volume_id->get<std::string>();
  return params;
}

HttpReply wipe_volume_route(ServerContext& context, const HttpRequest& request) {
  std::variant<VolumeWipeParams, HttpReply> parsed = wipe_params(request);
  if (HttpReply* refused = std::get_if<HttpReply>(&parsed)) return std::move(*refused);
  VolumeWipeParams params = std::get<VolumeWipeParams>(std::move(parsed));
  Result<std::vector<VolumeChoice>> choices = list_volume_choices(context.folders.app_data);
  if (!choices.is_ok()) return error_reply("Could not read the mounted volumes: " + choices.status().message());
  const std::optional<VolumeChoice> choice = find_choice(choices.value(), params.mount_point);
  if (!choice) return refusal(400, "Refused: no volume is mounted at " + utf8_lossy(params.mount_point) + ".");
  if (!choice->is_selectable) return refusal(403, "Refused: " + choice->volume.mount_point + ": " + choice->reason);
  if (volume_identity(choice->volume) != params.volume_id) return refusal(409, volume_changed_refusal(params.mount_point));
  params.mount_point = choice->volume.mount_point;  // "d:/" typed is the listed "D:\"
  const JobStartResult start = context.jobs->start_volume_wipe(std::move(params));
  switch (start.outcome) {
    case JobStart::kStarted:
      return json_reply(Json{{"status", "started"}, {"success", true}});
    case JobStart::kBusy:
      return refusal(409, "A job is already running; wait for it to finish or cancel it first.");
    case JobStart::kNoThread:
      break;
  }
  return error_reply("Could not start the job: " + start.error);
}

}  // namespace

std::vector<Route> volume_routes() {
  return {
      {"/api/volumes", TokenRule::kNone, volumes_route},
      {"/api/wipe-volume", TokenRule::kAlways, wipe_volume_route},
  };
}

}  // namespace vorn
