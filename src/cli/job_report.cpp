// Reading a job's certificate back and saying what it holds.
#include "cli/job_report.hpp"

#include <filesystem>

#include "cli/exit_codes.hpp"
#include "util/sha256.hpp"

namespace vorn::cli {
namespace {

Json item_report(const Json& item) {
  const Json* error = json_member(item, "error");
  return Json{{"path", string_member(item, "path")},
              {"type", string_member(item, "type")},
              {"status", string_member(item, "status")},
              {"size_bytes", unsigned_member(item, "size_bytes", 0)},
              {"passes_completed", unsigned_member(item, "passes_completed", 0)},
              {"verification_passed", bool_member(item, "verification_passed", false)},
              {"notes", error != nullptr && error->is_string() ? *error : Json(nullptr)}};
}

std::string outcome_word(int exit_code) {
  switch (exit_code) {
    case kExitDone:
      return "success";
    case kExitInterrupted:
      return "cancelled";
    case kExitNotStored:
      return "not_stored";
    default:
      return "failed";
  }
}

// A free-space job leaves no certificate: its status line and outcome are the report.
JobReport fill_report(const std::string& verb, const WatchedJob& job) {
  JobReport report;
  const std::string outcome = string_member(job.final_status, "fill_outcome");
  report.exit_code = job.was_cancelled          ? kExitInterrupted
                     : outcome == "complete"    ? kExitDone
                                                : kExitSomeFailed;
  const std::uint64_t written = unsigned_member(job.final_status, "bytes_written", 0);
  report.document = Json{{"format_version", kReportFormatVersion},
                         {"command", verb},
                         {"outcome", outcome.empty() ? "failed" : outcome},
                         {"status_text", string_member(job.final_status, "current_status")},
                         {"bytes_written", written},
                         {"certificate", nullptr},
                         {"changed", written > 0},
                         {"exit_code", report.exit_code}};
  report.summary = string_member(job.final_status, "current_status") + "\n";
  return report;
}

}  // namespace

int exit_code_for(const std::string& sanitization_status, bool was_cancelled, bool is_stored) {
  if (was_cancelled) return kExitInterrupted;
  if (!is_stored) return kExitNotStored;
  return sanitization_status == "SUCCESS" ? kExitDone : kExitSomeFailed;
}

JobReport report_job(CommandContext& context, const std::string& verb, const WatchedJob& job) {
  const std::string id = string_member(job.final_status, "certificate_id");
  if (id.empty()) {
    JobReport report = fill_report(verb, job);
    if (verb != "wipe-free-space" && !job.was_cancelled) report.exit_code = kExitSomeFailed;
    return report;
  }
  const std::string query = "?" + query_text({{"id", id}});
  // The vault file is the record: read once, hashed and parsed. An unstored record has
  // no file and comes from memory.
  const Reply file_reply = context.client.get("/api/certificate/file" + query);
  const Reply record_reply = file_reply.status == 200 ? file_reply : context.client.get("/api/certificate/json" + query);
  const Reply info = context.client.get("/api/info");
  const bool is_signed = context.client.get("/api/certificate/signature" + query).status == 200;
  const bool is_stored = bool_member(job.final_status, "certificate_stored", false);
  // Ghost retention keeps the record in memory only, by the operator's choice.
  const Reply settings = context.client.get("/api/settings");
  const bool is_ghost = settings.json && json_member(*settings.json, "audit") &&
                        string_member((*settings.json)["audit"], "retention_policy") == "ghost";
  JobReport report;
  const Json record = record_reply.json && record_reply.json->is_object() ? *record_reply.json : Json::object();
  const std::string status = string_member(record, "sanitization_status", "FAILED");
  report.exit_code = exit_code_for(status, job.was_cancelled, is_stored || is_ghost);

  Json items = Json::array();
  std::uint64_t destroyed = 0;
  std::uint64_t failed = 0;
  std::string failures;
  if (const Json* listed = json_member(record, "items"); listed != nullptr && listed->is_array()) {
    for (const Json& item : *listed) {
      Json entry = item_report(item);
      if (entry["status"] == "SUCCESS") {
        ++destroyed;
      } else {
        ++failed;
        failures += "  FAILED  " + entry["path"].get<std::string>();
        if (entry["notes"].is_string()) failures += ": " + entry["notes"].get<std::string>();
        failures += "\n";
      }
      items.push_back(std::move(entry));
    }
  }
  Json files = nullptr;
  std::string sha256;
  if (is_stored && file_reply.status == 200) {
    sha256 = sha256_hex(file_reply.body);
    const std::filesystem::path folder(info.json ? string_member(*info.json, "certificate_folder") : std::string());
    files = Json{{"json", (folder / ("cert_" + id + ".json")).string()},
                 {"signature", (folder / ("cert_" + id + ".json.sig")).string()}};
  }
  const std::string warning = string_member(job.final_status, "certificate_warning");
  report.document = Json{
      {"format_version", kReportFormatVersion},
      {"command", verb},
      {"outcome", outcome_word(report.exit_code)},
      {"certificate",
       Json{{"id", id},
            {"status", status},
            {"stored", is_stored},
            {"memory_only", is_ghost},
            {"sha256", sha256.empty() ? Json(nullptr) : Json(sha256)},
            {"files", files},
            {"signed", is_signed},
            {"warning", warning.empty() ? Json(nullptr) : Json(warning)},
            {"record", is_stored ? Json(nullptr) : record}}},
      {"counts", Json{{"items", items.size()}, {"destroyed", destroyed}, {"failed", failed}}},
      {"items", std::move(items)},
      {"changed", destroyed > 0},
      {"exit_code", report.exit_code}};
  if (const Json* volume = json_member(record, "volume")) report.document["volume"] = *volume;

  std::string& text = report.summary;
  text = (job.was_cancelled ? "Cancelled: " : status == "SUCCESS" ? "Done: " : "Not all destroyed: ") +
         std::to_string(destroyed) + " of " + std::to_string(destroyed + failed) + " item(s) destroyed (" +
         string_member(record, "algorithm_name") + ").\n";
  text += failures;
  if (is_stored) {
    text += "Certificate " + id + " (" + status + ")";
    if (files.is_object()) text += ": " + files["json"].get<std::string>();
    text += "\n";
  } else if (is_ghost) {
    text += "Certificate " + id + " (" + status + ") is kept in memory only (ghost retention); --json prints it.\n";
  } else {
    text += "The certificate " + id + " could not be stored" + (warning.empty() ? "" : ": " + warning) +
            "\nIt is kept pending and is printed with --json.\n";
  }
  return report;
}

}  // namespace vorn::cli
