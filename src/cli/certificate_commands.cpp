// Reading the vault and checking certificates from the command line.
#include "cli/certificate_commands.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/data_folders.hpp"
#include "certificate/handed_in_verification.hpp"
#include "certificate/trusted_keys.hpp"
#include "cli/exit_codes.hpp"
#include "cli/job_report.hpp"

namespace vorn::cli {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Written under a temporary name and renamed, so a cut-short export never stands as one.
bool write_output(const std::string& path, const std::string& text) {
  if (path.empty() || path == "-") {
    print_out(text);
    return true;
  }
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

std::vector<Json> summaries(CommandContext& context) {
  const Reply listed = context.client.get("/api/certificates?summary=1");
  std::vector<Json> records;
  if (listed.json) {
    for (const Json& record : listed.json->value("certificates", Json::array())) records.push_back(record);
  }
  return records;
}

// Rows of a ledger: quoted fields may hold line breaks, so rows end only outside quotes.
std::vector<std::string> ledger_rows(const std::string& ledger) {
  std::vector<std::string> rows;
  std::string row;
  bool is_quoted = false;
  for (const char c : ledger) {
    if (c == '"') is_quoted = !is_quoted;
    if (c == '\n' && !is_quoted) {
      if (!row.empty() && row.back() == '\r') row.pop_back();
      rows.push_back(std::move(row));
      row.clear();
      continue;
    }
    row += c;
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

std::size_t field_count(const std::string& row) {
  std::size_t fields = 1;
  bool is_quoted = false;
  for (const char c : row) {
    if (c == '"') is_quoted = !is_quoted;
    if (c == ',' && !is_quoted) ++fields;
  }
  return fields;
}

}  // namespace

std::string record_date(const std::string& timestamp) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::istringstream in(timestamp);
  int day = 0;
  std::string month;
  int year = 0;
  if (!(in >> day >> month >> year) || day < 1 || day > 31) return {};
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (month == kMonths[i]) {
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02zu-%02d", year, i + 1, day);
      return text;
    }
  }
  return {};
}

std::string merge_ledgers(const std::vector<std::string>& ledgers) {
  std::string header;
  std::vector<std::vector<std::string>> bodies;
  for (const std::string& ledger : ledgers) {
    std::vector<std::string> rows = ledger_rows(ledger);
    if (rows.empty()) continue;
    if (field_count(rows.front()) > field_count(header) || header.empty()) header = rows.front();
    bodies.push_back(std::move(rows));
  }
  if (header.empty()) return {};
  const std::size_t width = field_count(header);
  std::string merged = header + "\r\n";
  for (const std::vector<std::string>& rows : bodies) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
      merged += rows[i] + std::string(width - std::min(width, field_count(rows[i])), ',') + "\r\n";
    }
  }
  return merged;
}

int run_certificates_list(const CommandLine& command, CommandContext& context) {
  if (!reach_console(context)) return kExitUnavailable;
  const std::vector<Json> records = summaries(context);
  if (command.switch_value("json").value_or(false)) {
    Json listed = Json::array();
    for (const Json& record : records) {
      listed.push_back(Json{{"id", string_member(record, "certificate_id")},
                            {"status", string_member(record, "sanitization_status")},
                            {"completed", string_member(record, "timestamp_completed")},
                            {"algorithm", string_member(record, "algorithm_name")},
                            {"items", unsigned_member(record, "total_items", 0)},
                            {"failed_items", unsigned_member(record, "failed_items", 0)},
                            {"bytes", unsigned_member(record, "total_bytes", 0)}});
    }
    print_out(to_indented_json(Json{{"format_version", kReportFormatVersion}, {"certificates", listed}}) + "\n");
    return kExitDone;
  }
  if (records.empty()) print_out("No certificates are stored.\n");
  for (const Json& record : records) {
    print_out(string_member(record, "certificate_id") + "  " + string_member(record, "timestamp_completed") + "  " +
              string_member(record, "sanitization_status") + "  " +
              std::to_string(unsigned_member(record, "total_items", 0)) + " item(s)  " +
              string_member(record, "algorithm_name") + "\n");
  }
  return kExitDone;
}

int run_certificates_show(const CommandLine& command, CommandContext& context) {
  if (!reach_console(context)) return kExitUnavailable;
  const std::string id = command.operands.front();
  const Reply record = context.client.get("/api/certificate/json?" + query_text({{"id", id}}));
  if (record.status != 200 || !record.json || string_member(*record.json, "certificate_id") != id) {
    print_error("vorn-shredder: no stored certificate has the id '" + id + "'.\n");
    return kExitSomeFailed;
  }
  if (command.switch_value("json").value_or(false)) {
    print_out(to_indented_json(*record.json) + "\n");
    return kExitDone;
  }
  const Json& r = *record.json;
  print_out("Certificate " + id + "\n  Status:    " + string_member(r, "sanitization_status") +
            "\n  Completed: " + string_member(r, "timestamp_completed") + "\n  Method:    " +
            string_member(r, "algorithm_name") + "\n  Items:     " + std::to_string(unsigned_member(r, "successful_items", 0)) +
            " of " + std::to_string(unsigned_member(r, "total_items", 0)) + " destroyed, " +
            string_member(r, "total_size_formatted") + "\n  Operator:  " + string_member(r, "operator") + " on " +
            string_member(r, "hostname") + "\n  " + string_member(r, "compliance_statement") + "\n");
  // A Windows volume's record says what may still keep earlier copies and names.
  if (const Json* retained = json_member(r, "retained_copies"); retained != nullptr && retained->is_object()) {
    print_out("  Shadow copies of " + string_member(*retained, "volume") + ": " +
              string_member(*retained, "shadow_copies") + "\n  Change journal: " +
              string_member(*retained, "change_journal") + "\n");
  }
  return kExitDone;
}

int run_certificates_export(const CommandLine& command, CommandContext& context) {
  const std::string format = command.value("format").value_or("json");
  const std::string output = command.value("output").value_or("-");
  const std::optional<std::string> since = command.value("since");
  static const std::map<std::string, std::string> kRoutes = {{"json", "/api/certificate/file"},
                                                             {"html", "/api/certificate/html"},
                                                             {"csv", "/api/certificate/csv"},
                                                             {"sig", "/api/certificate/signature"}};
  const auto route = kRoutes.find(format);
  if (route == kRoutes.end()) return usage_error("certificates export", "--format takes json, html, csv or sig");
  if (command.operands.empty() == !since) {
    return usage_error("certificates export", "give one certificate id, or --since YYYY-MM-DD (with --format csv) for a batch");
  }
  if (since && (format != "csv" || since->size() != 10 || record_date("01 Jan " + since->substr(0, 4)).empty())) {
    return usage_error("certificates export", "--since takes a date as YYYY-MM-DD and goes with --format csv");
  }
  if (!reach_console(context)) return kExitUnavailable;
  std::string text;
  if (since) {
    std::vector<std::string> ledgers;
    std::vector<Json> records = summaries(context);
    // Oldest first, as a ledger reads.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
      if (record_date(string_member(*record, "timestamp_completed")) < *since) continue;
      const Reply csv = context.client.get(route->second + "?" + query_text({{"id", string_member(*record, "certificate_id")}}));
      if (csv.status == 200) ledgers.push_back(csv.body);
    }
    text = merge_ledgers(ledgers);
  } else {
    const std::string& id = command.operands.front();
    const Reply reply = context.client.get(route->second + "?" + query_text({{"id", id}}));
    if (reply.status != 200) {
      print_error("vorn-shredder: the certificate '" + id + "' could not be exported as " + format + ": " +
                  reply.error_text() + "\n");
      return kExitSomeFailed;
    }
    text = reply.body;
  }
  if (!write_output(output, text)) {
    print_error("vorn-shredder: could not write " + output + ".\n");
    return kExitSomeFailed;
  }
  return kExitDone;
}

int run_certificates_verify_vault(const CommandLine& command, CommandContext& context) {
  if (!reach_console(context)) return kExitUnavailable;
  const Reply reply = context.client.get("/api/vault/verify");
  if (reply.status != 200 || !reply.json || !reply.json->is_object()) {
    print_error("vorn-shredder: the vault could not be checked: " + reply.error_text() + "\n");
    return kExitUnavailable;
  }
  const Json& result = *reply.json;
  const bool is_complete = bool_member(result, "complete", false);
  if (command.switch_value("json").value_or(false)) {
    Json document = result;
    document["format_version"] = kReportFormatVersion;
    print_out(to_indented_json(document) + "\n");
  } else {
    std::string text = std::string(is_complete ? "✓ Complete" : "✗ Incomplete") + ": " +
                       std::to_string(unsigned_member(result, "certificates", 0)) + " certificate(s), " +
                       std::to_string(unsigned_member(result, "log_entries", 0)) + " log entries.\n";
    for (const Json& gap : result.value("gaps", Json::array())) text += "  " + string_member(gap, "text") + "\n";
    print_out(text);
  }
  return is_complete ? kExitDone : kExitSomeFailed;
}

int run_verify(const CommandLine& command) {
  const std::string& file = command.operands.front();
  const std::optional<std::string> text = read_file(file);
  if (!text) {
    print_error("vorn-shredder verify: cannot read " + file + ".\n");
    return kExitUsage;
  }
  HandedInCertificate handed_in;
  const bool is_page = text->find("<html") != std::string::npos || text->find("<!DOCTYPE") != std::string::npos;
  (is_page ? handed_in.html_text : handed_in.json_text) = *text;
  if (!is_page) {
    const std::string signature_file = command.value("signature").value_or(file + ".sig");
    if (const std::optional<std::string> signature = read_file(signature_file)) {
      handed_in.signature_text = *signature;
    } else if (command.value("signature")) {
      print_error("vorn-shredder verify: cannot read " + signature_file + ".\n");
      return kExitUsage;
    }
  }
  // The keys this user's installation knows (never made here), and those given.
  const DataFolders folders = locate_data_folders();
  std::vector<std::pair<std::string, Ed25519Key>> owned;
  if (const std::optional<std::string> own = read_file(folders.public_key.string())) {
    if (Result<Ed25519Key> key = Ed25519Key::from_public_pem(*own); key.is_ok()) {
      owned.emplace_back("this installation", std::move(key).value());
    }
  }
  for (TrustedKey& trusted : load_trusted_keys(folders.trusted_keys)) {
    owned.emplace_back("trusted key \"" + trusted.label + "\"", std::move(trusted.key));
  }
  for (const std::string& pem_file : command.all_values("trusted-key")) {
    const std::optional<std::string> pem = read_file(pem_file);
    Result<Ed25519Key> key = pem ? Ed25519Key::from_public_pem(*pem) : Result<Ed25519Key>(Status::invalid("unreadable"));
    if (!key.is_ok()) {
      print_error("vorn-shredder verify: " + pem_file + " is not a usable Ed25519 public key (" +
                  key.status().message() + ").\n");
      return kExitUsage;
    }
    owned.emplace_back("key file " + pem_file, std::move(key).value());
  }
  std::vector<KnownKey> keys;
  for (const auto& [label, key] : owned) keys.push_back({label, &key});
  const HandedInVerdict verdict = verify_handed_in(std::move(handed_in), keys);
  if (!verdict.report) {
    print_error("vorn-shredder verify: " + verdict.refusal + "\n");
    return kExitSomeFailed;
  }
  const VerificationReport& report = *verdict.report;
  if (command.switch_value("json").value_or(false)) {
    Json document = verification_report_json(report);
    document["format_version"] = kReportFormatVersion;
    print_out(to_indented_json(document) + "\n");
  } else {
    std::string words = report.is_valid            ? "✓ Authentic and consistent"
                        : report.is_record_missing ? "ⓘ Not checked: this page does not carry its record"
                                                   : "✗ Not verified";
    words += "\nCertificate " + report.certificate_id + ".\n";
    words += report.signed_by.empty() ? "Not signed by any key this installation trusts.\n"
                                      : "Signed by " + report.signed_by + " (key " +
                                            grouped_fingerprint(report.key_fingerprint) + ").\n";
    for (const VerificationCheck& check : report.checks) {
      words += std::string(check.passed ? "  ✓ " : "  ✗ ") + check.name + (check.detail.empty() ? "" : ": " + check.detail) + "\n";
    }
    print_out(words);
  }
  return report.is_valid ? kExitDone : kExitSomeFailed;
}

}  // namespace vorn::cli
