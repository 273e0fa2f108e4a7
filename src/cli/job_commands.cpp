// shred, wipe-free-space and wipe-volume: plan, confirmation, job, report.
#include "cli/job_commands.hpp"

#include <filesystem>
#include <system_error>

#include "cli/exit_codes.hpp"
#include "cli/job_report.hpp"
#include "cli/job_watch.hpp"
#include "platform/volume_entry.hpp"
#include "platform/terminal.hpp"
#include "util/size_text.hpp"
#include "util/utf8_text.hpp"

namespace vorn::cli {
namespace {

namespace fs = std::filesystem;

// The console's presets by the saved security level; an unknown one is NIST Clear.
std::string algorithm_of_level(const std::string& level) {
  if (level == "thorough") return "dod_3pass";
  if (level == "maximum") return "dod_7pass";
  return "nist_clear";
}

struct JobChoices {
  Json settings_defaults = Json::object();
  Json algorithms = Json::array();
  std::string algorithm_id;
  std::string algorithm_name;
};

// The standard (given, else the saved default) checked against the catalogue.
std::optional<std::string> choose_algorithm(const CommandLine& command, CommandContext& context, JobChoices& choices) {
  const Reply info = context.client.get("/api/info");
  const Reply settings = context.client.get("/api/settings");
  if (info.json) choices.algorithms = json_member(*info.json, "algorithms") ? (*info.json)["algorithms"] : Json::array();
  if (settings.json && json_member(*settings.json, "defaults") && (*settings.json)["defaults"].is_object()) {
    choices.settings_defaults = (*settings.json)["defaults"];
  }
  choices.algorithm_id =
      command.value("standard").value_or(algorithm_of_level(string_member(choices.settings_defaults, "security_level")));
  std::string known;
  for (const Json& algorithm : choices.algorithms) {
    const std::string id = string_member(algorithm, "id");
    known += (known.empty() ? "" : ", ") + id;
    if (id == choices.algorithm_id) choices.algorithm_name = string_member(algorithm, "name");
  }
  if (choices.algorithm_name.empty()) return "unknown standard '" + choices.algorithm_id + "'; one of: " + known;
  return std::nullopt;
}

// Asks for the word on the terminal, as the console's dialog does.
int confirm(const CommandLine& command, const std::string& verb, const std::string& question, const std::string& word) {
  if (command.switch_value("yes").value_or(false)) return kExitDone;
  if (!platform::is_terminal(platform::StandardStream::kInput)) {
    return usage_error(verb, "nothing is destroyed without confirmation: run it on a terminal or pass --yes");
  }
  print_error(question);
  const std::optional<std::string> answer = platform::ask_terminal("Type " + word + " to confirm: ");
  if (answer && *answer == word) return kExitDone;
  print_error("Not confirmed; nothing was touched.\n");
  return kExitNotConfirmed;
}

std::optional<ProgressMode> chosen_progress(const CommandLine& command) {
  return progress_mode(command.value("progress"), platform::is_terminal(platform::StandardStream::kError));
}

int finish(CommandContext& context, const CommandLine& command, const std::string& verb, const WatchedJob& job) {
  if (job.exit_code != 0) return job.exit_code;
  const JobReport report = report_job(context, verb, job);
  if (command.switch_value("json").value_or(false)) {
    print_out(to_indented_json(report.document) + "\n");
  } else {
    print_out(report.summary);
  }
  return report.exit_code;
}

struct Plan {
  Json scan;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool is_partial = false;
  std::vector<std::string> refusals;
};

Plan plan_of(const Json& scan) {
  Plan plan;
  plan.scan = scan;
  for (const Json& item : scan.value("items", Json::array())) {
    if (const Json* refusal = json_member(item, "refusal"); refusal && refusal->is_string()) {
      plan.refusals.push_back(string_member(item, "path") + ": " + refusal->get<std::string>());
    }
    if (string_member(item, "type") == "directory") {
      plan.files += unsigned_member(item, "content_files", 0);
      plan.bytes += unsigned_member(item, "content_bytes", 0);
      plan.is_partial = plan.is_partial || bool_member(item, "content_partial", false);
    } else if (bool_member(item, "exists", false)) {
      plan.files += 1;
      plan.bytes += unsigned_member(item, "size_bytes", 0);
    }
  }
  return plan;
}

std::string plan_text(const Plan& plan, const JobChoices& choices, const Json& body) {
  std::string text = "Plan: " + std::to_string(plan.scan.value("items", Json::array()).size()) + " item(s), " +
                     (plan.is_partial ? "at least " : "") + std::to_string(plan.files) + " file(s), " +
                     format_size(plan.bytes) + ", with " + choices.algorithm_name + ".\n";
  for (const Json& item : plan.scan.value("items", Json::array())) {
    text += "  " + string_member(item, "path");
    if (!bool_member(item, "exists", false)) {
      text += "  (does not exist: recorded as failed)";
    } else if (string_member(item, "type") == "directory") {
      text += "  folder, " + std::to_string(unsigned_member(item, "content_files", 0)) + " file(s), " +
              string_member(item, "content_size_formatted");
      for (const Json& mount : item.value("content_mounts", Json::array())) {
        text += "\n    left untouched (another file system mounted inside): " +
                (mount.is_string() ? mount.get<std::string>() : to_compact_json(mount));
      }
    } else {
      text += "  file, " + string_member(item, "size_formatted");
    }
    text += "\n";
  }
  for (const Json& volume : plan.scan.value("volumes", Json::array())) {
    text += "Volume " + string_member(volume, "mount_point") + " (" + string_member(volume, "filesystem") + ", " +
            string_member(volume, "storage_type") + ")";
    const std::string reach = string_member(volume, "reach_advisory");
    const std::string advisory = string_member(volume, "advisory_warning");
    if (!reach.empty()) text += ": " + reach;
    if (!advisory.empty()) text += (reach.empty() ? ": " : " ") + advisory;
    text += "\n";
  }
  text += std::string("Verify: ") + (body["verify"].get<bool>() ? "yes" : "no") +
          "; rename: " + (body["obfuscate"].get<bool>() ? "yes" : "no") +
          "; TRIM: " + (body["issue_trim"].get<bool>() ? "yes" : "no") +
          "; follow-up free-space wipe where the storage needs it: " + (body["follow_up_wipe"].get<bool>() ? "yes" : "no") +
          ".\n";
  return text;
}

}  // namespace

std::string absolute_target(const std::string& operand, const std::string& working_folder) {
  if (!is_valid_utf8(operand) || operand.empty()) return {};
  fs::path path = fs::path(operand).is_absolute() ? fs::path(operand) : fs::path(working_folder) / operand;
  // "x/" names x itself, as rm reads it.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  path = text;
  std::error_code error;
  const std::string last = path.filename().string();
  if (last == "." || last == "..") {
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal().string() : resolved.string();
  }
  const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
  const fs::path joined = (error ? path.parent_path().lexically_normal() : parent) / last;
  const std::string result = joined.string();
  return is_valid_utf8(result) ? result : std::string();
}

int run_shred_command(const CommandLine& command, CommandContext& context) {
  const std::optional<ProgressMode> progress = chosen_progress(command);
  if (!progress) return usage_error("shred", "--progress takes bar, jsonl or none");
  std::error_code error;
  const std::string working_folder = fs::current_path(error).string();
  Json paths = Json::array();
  for (const std::string& operand : command.operands) {
    const std::string target = absolute_target(operand, working_folder);
    if (target.empty()) return usage_error("shred", "the path '" + utf8_lossy(operand) + "' is not valid UTF-8, which a certificate cannot name exactly");
    paths.push_back(target);
  }
  if (!reach_console(context)) return kExitUnavailable;
  JobChoices choices;
  if (std::optional<std::string> refused = choose_algorithm(command, context, choices)) return usage_error("shred", *refused);
  const Json& defaults = choices.settings_defaults;
  Json body{{"paths", paths},
            {"algorithm", choices.algorithm_id},
            {"verify", command.switch_value("verify").value_or(bool_member(defaults, "verify", true))},
            {"obfuscate", command.switch_value("rename").value_or(bool_member(defaults, "obfuscate", true))},
            {"wipe_slack", bool_member(defaults, "wipe_slack", true)},
            {"issue_trim", command.switch_value("trim").value_or(true)},
            {"follow_up_wipe", command.switch_value("follow-up-wipe").value_or(true)}};

  const Reply scan = context.client.post("/api/scan", Json{{"paths", paths}});
  if (scan.status != 200 || !scan.json) {
    print_error("vorn-shredder: the selection could not be read: " + scan.error_text() + "\n");
    return scan.status == 413 ? kExitUsage : kExitUnavailable;
  }
  const Plan plan = plan_of(*scan.json);
  const bool wants_json = command.switch_value("json").value_or(false);
  if (!plan.refusals.empty()) {
    for (const std::string& refusal : plan.refusals) print_error("vorn-shredder: refused: " + refusal + "\n");
    print_error("Nothing was touched.\n");
    if (wants_json) {
      print_out(to_indented_json(Json{{"format_version", kReportFormatVersion},
                                      {"command", "shred"},
                                      {"outcome", "refused"},
                                      {"refusals", plan.refusals},
                                      {"changed", false},
                                      {"exit_code", kExitRefused}}) +
                "\n");
    }
    return kExitRefused;
  }
  if (command.switch_value("dry-run").value_or(false)) {
    if (wants_json) {
      print_out(to_indented_json(Json{{"format_version", kReportFormatVersion},
                                      {"command", "shred"},
                                      {"outcome", "dry_run"},
                                      {"request", body},
                                      {"algorithm_name", choices.algorithm_name},
                                      {"items", (*scan.json)["items"]},
                                      {"volumes", scan.json->value("volumes", Json::array())},
                                      {"files", plan.files},
                                      {"bytes", plan.bytes},
                                      {"is_partial_count", plan.is_partial},
                                      {"changed", false},
                                      {"exit_code", kExitDone}}) +
                "\n");
    } else {
      print_out(plan_text(plan, choices, body) + "Dry run: nothing was destroyed.\n");
    }
    return kExitDone;
  }
  const std::string question = plan_text(plan, choices, body) + "This destroys them beyond recovery.\n";
  if (const int confirmed = confirm(command, "shred", question, "SHRED"); confirmed != kExitDone) return confirmed;
  return finish(context, command, "shred", run_job(context, "/api/shred", body, *progress));
}

int run_wipe_free_space_command(const CommandLine& command, CommandContext& context) {
  const std::optional<ProgressMode> progress = chosen_progress(command);
  if (!progress) return usage_error("wipe-free-space", "--progress takes bar, jsonl or none");
  std::error_code error;
  const std::string folder = absolute_target(command.operands.front(), fs::current_path(error).string());
  if (folder.empty()) return usage_error("wipe-free-space", "the folder is not valid UTF-8");
  if (!reach_console(context)) return kExitUnavailable;
  const std::string question = "Fill the free space of the volume holding " + folder +
                               " until it is full, then remove the fill. Files are not touched.\n";
  if (const int confirmed = confirm(command, "wipe-free-space", question, "WIPE"); confirmed != kExitDone) return confirmed;
  return finish(context, command, "wipe-free-space",
                run_job(context, "/api/wipe-free-space", Json{{"mount_point", folder}}, *progress));
}

int run_wipe_volume_command(const CommandLine& command, CommandContext& context) {
  const std::optional<ProgressMode> progress = chosen_progress(command);
  if (!progress) return usage_error("wipe-volume", "--progress takes bar, jsonl or none");
  if (!command.switch_value("yes").value_or(false)) {
    return usage_error("wipe-volume", "a whole volume is destroyed only with --yes");
  }
  const std::string mount_point = command.operands.front();
  if (!reach_console(context)) return kExitUnavailable;
  JobChoices choices;
  if (std::optional<std::string> refused = choose_algorithm(command, context, choices)) {
    return usage_error("wipe-volume", *refused);
  }
  const Reply volumes = context.client.get("/api/volumes");
  const Json* chosen = nullptr;
  if (volumes.json) {
    for (const Json& volume : volumes.json->value("volumes", Json::array())) {
      if (is_same_mount_point(string_member(volume, "mount_point"), mount_point)) chosen = &volume;
    }
  }
  if (chosen == nullptr) {
    print_error("vorn-shredder: refused: " + mount_point +
                " is not a mounted volume's mount point (spell it as `findmnt` does). Nothing was touched.\n");
    return kExitRefused;
  }
  if (!bool_member(*chosen, "selectable", true)) {
    print_error("vorn-shredder: refused: " + string_member(*chosen, "reason", "this volume may not be wiped") +
                " Nothing was touched.\n");
    return kExitRefused;
  }
  const Json body{{"mount_point", string_member(*chosen, "mount_point")},
                  {"algorithm", choices.algorithm_id},
                  {"issue_trim", command.switch_value("trim").value_or(true)},
                  {"volume_id", string_member(*chosen, "volume_id")},
                  {"confirm", "WIPE"}};
  return finish(context, command, "wipe-volume", run_job(context, "/api/wipe-volume", body, *progress));
}

}  // namespace vorn::cli
