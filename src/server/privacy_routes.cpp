// The privacy cleaner's scan: reads which opt-in kinds the operator asked for, scans
// the running user's residue (storage/privacy_residue) and lists it by kind. It names
// files, so it takes the request token. Removes nothing: the console queues what the
// operator ticks into an ordinary shred job.
#include <algorithm>
#include <chrono>
#include <variant>

#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "platform/platform.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "server/target_pin_json.hpp"
#include "storage/privacy_residue.hpp"
#include "util/size_text.hpp"

namespace vorn {
namespace {

// The handler holds the server while it walks; a bigger tree is reported cut short.
constexpr std::chrono::milliseconds kScanBudget{2000};

HttpReply refusal(std::string_view message) {
  HttpReply reply = error_reply(message);
  reply.status = 400;
  return reply;
}

std::string opt_in_names() {
  std::string names;
  for (ResidueKind kind : kResidueKinds) {
    if (!is_opt_in(kind)) continue;
    names += (names.empty() ? "\"" : ", \"") + std::string(residue_kind_name(kind)) + "\"";
  }
  return names;
}

// The opt-in kinds of the body, or the refusal. A body that is not exactly what the
// console sends is refused rather than guessed at.
std::variant<std::vector<ResidueKind>, HttpReply> requested_kinds(const HttpRequest& request) {
  const std::optional<Json> body = read_json_body(request);
  if (!body || !body->is_object()) {
    return refusal("Refused: the request body must be a JSON object such as {\"include\": [\"shell_history\"]}.");
  }
  for (const auto& [key, value] : body->items()) {
    if (key != "include") return refusal("Refused: unknown member \"" + key + "\"; only \"include\" is read.");
  }
  std::vector<ResidueKind> kinds;
  const Json* include = json_member(*body, "include");
  if (include == nullptr) return kinds;
  if (!include->is_array()) return refusal("Refused: \"include\" must be an array of kind names.");
  for (const Json& element : *include) {
    const std::optional<ResidueKind> kind =
        element.is_string() ? residue_kind_from_name(element.get_ref<const std::string&>()) : std::nullopt;
    if (!kind || !is_opt_in(*kind)) {
      return refusal("Refused: " + (element.is_string() ? "\"" + element.get<std::string>() + "\"" : element.dump()) +
                     " is not a kind to include; the kinds are " + opt_in_names() + ".");
    }
    if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
  }
  return kinds;
}

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// What the console sends back with the item's paths, so the job takes only these
// entries, reached from the same folder.
Json pins_json(const ResidueItem& item) {
  Json pins = Json::array();
  if (item.beneath.empty()) return pins;
  pins.push_back(Json{{"beneath", item.beneath}, {"identity", identity_text(item.identity)}, {"path", item.path}});
  if (!item.companion_path.empty()) {
    pins.push_back(Json{{"beneath", item.beneath},
                        {"identity", identity_text(item.companion_identity)},
                        {"path", item.companion_path}});
  }
  return pins;
}

Json item_json(const ResidueItem& item) {
  return Json{{"companion_path", text_or_null(item.companion_path)},
              {"in_use", item.is_in_use},
              {"is_dir", item.is_folder},
              {"kind", residue_kind_name(item.kind)},
              {"name", item.name},
              {"path", item.path},
              {"pins", pins_json(item)},
              {"reason", text_or_null(item.reason)},
              {"selectable", item.reason.empty()},
              {"size", item.size_bytes},
              {"size_formatted", format_size(item.size_bytes)},
              {"size_partial", item.is_size_partial}};
}

Json scan_json(const ResidueScan& scan, const ResidueScope& scope) {
  const std::vector<ResidueKind>& opt_in = scope.opt_in;
  Json groups = Json::array();
  Json items = Json::array();
  std::uint64_t total = 0;
  for (ResidueKind kind : kResidueKinds) {
    const bool is_included = !is_opt_in(kind) || std::find(opt_in.begin(), opt_in.end(), kind) != opt_in.end();
    Json group_items = Json::array();
    std::uint64_t group_total = 0;
    for (const ResidueItem& item : scan.items) {
      if (item.kind != kind) continue;
      group_total += item.size_bytes;
      group_items.push_back(item_json(item));
      items.push_back(group_items.back());
    }
    total += group_total;
    groups.push_back(Json{{"included", is_included},
                          {"items", std::move(group_items)},
                          {"kind", residue_kind_name(kind)},
                          {"label", residue_kind_label(kind)},
                          {"opt_in", is_opt_in(kind)},
                          {"total_size", group_total},
                          {"total_size_formatted", format_size(group_total)}});
  }
  std::string notice;
  if (scan.is_cut_short) {
    notice = "The scan stopped at its limit (" + std::to_string(kScanBudget.count() / 1000) + " s, " +
             std::to_string(scope.max_entries) + " entries or " + std::to_string(scope.max_items) +
             " items): more residue may exist. Clear these and scan again.";
  }
  if (scan.not_utf8 > 0) {
    notice += std::string(notice.empty() ? "" : " ") + std::to_string(scan.not_utf8) +
              " item(s) whose names are not valid UTF-8 were left out: they cannot be named exactly here. "
              "Rename them, or remove them with a file manager.";
  }
  const std::size_t count = items.size();
  return Json{{"groups", std::move(groups)},
              {"items", std::move(items)},
              {"notice", text_or_null(notice)},
              {"refused_items", scan.refused_by_policy},
              {"success", true},
              {"total_items", count},
              {"total_size", total},
              {"total_size_formatted", format_size(total)},
              {"truncated", scan.is_cut_short}};
}

HttpReply privacy_scan_route(ServerContext& context, const HttpRequest& request) {
  std::variant<std::vector<ResidueKind>, HttpReply> parsed = requested_kinds(request);
  if (HttpReply* refused = std::get_if<HttpReply>(&parsed)) return std::move(*refused);
  const std::vector<ResidueKind>& opt_in = std::get<std::vector<ResidueKind>>(parsed);
  // The program's own files (settings, certificates, pending copies) are never residue.
  const std::vector<std::string> kept = {
      platform::path_text(context.folders.app_data),
      platform::path_text(platform::temp_folder() / context.folders.pending_temp_name)};
  std::optional<ResidueScope> scope = this_user_residue_scope(opt_in, kept, kScanBudget);
  if (!scope) return error_reply("Privacy scan failed: the home folder of this user could not be found.");
  return json_reply(scan_json(scan_privacy_residue(platform::system_file_system(), *scope), *scope));
}

}  // namespace

std::vector<Route> privacy_routes() { return {{"/api/privacy-scan", TokenRule::kAlways, privacy_scan_route}}; }

}  // namespace vorn
