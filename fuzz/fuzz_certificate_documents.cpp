// The HTML certificate and the CSV ledger of arbitrary records. Invariants: no record
// or item text holding a character HTML treats specially appears as it is in the page,
// and the ledger read as RFC 4180 has a header and one line per item, with the same cells each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "certificate/certificate_documents.hpp"
#include "fuzz_support.hpp"

namespace {

// Brackets no renderer writes, so a bracketed text in the page came from the record.
constexpr std::string_view kOpen = "\xE2\x9F\xA6";
constexpr std::string_view kClose = "\xE2\x9F\xA7";

std::string bracketed(const std::string& text) { return std::string(kOpen) + text + std::string(kClose); }

bool needs_escaping(const std::string& text) { return text.find_first_of("<>&\"'") != std::string::npos; }

// RFC 4180 records (CRLF or LF between records; quoted cells may hold both).
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  std::vector<std::vector<std::string>> records(1);
  std::vector<std::string>* record = &records.back();
  record->emplace_back();
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        record->back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        record->back() += c;
      }
    } else if (c == '"') {
      FUZZ_REQUIRE(record->back().empty());  // a quote may only open a cell
      quoted = true;
    } else if (c == ',') {
      record->emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // the record ends at the line feed
    } else if (c == '\n') {
      records.emplace_back();
      record = &records.back();
      record->emplace_back();
    } else {
      FUZZ_REQUIRE(c != '\r');  // a bare carriage return outside quotes
      record->back() += c;
    }
  }
  FUZZ_REQUIRE(!quoted);
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  vorn::SanitizationCertificate record = vorn::fuzzing::fuzzed_certificate(input);

  {
    const std::vector<std::vector<std::string>> rows = read_csv(vorn::render_csv_ledger(record));
    FUZZ_REQUIRE(rows.size() == record.items.size() + 1);
    // Seven cells, and five more for a record that names its device and tool.
    for (const auto& row : rows) FUZZ_REQUIRE(row.size() == (record.evidence ? 12u : 7u));
  }

  // Bracket every text, then look for any bracketed text that needed escaping.
  std::vector<std::string> texts;
  for (std::string* text : {&record.certificate_id, &record.organization, &record.operator_name,
                            &record.client_company, &record.client_address, &record.client_contact,
                            &record.client_notes, &record.hostname, &record.timestamp_started,
                            &record.timestamp_completed, &record.sanitization_status,
                            &record.sanitization_standard, &record.algorithm_name, &record.total_size_formatted,
                            &record.storage_type, &record.filesystem, &record.mount_point,
                            &record.compliance_statement, &record.integrity_seal_sha256}) {
    *text = bracketed(*text);
    texts.push_back(*text);
  }
  if (record.evidence) {
    vorn::SanitizationEvidence& e = *record.evidence;
    for (std::string* text : {&e.device_make, &e.device_model, &e.device_serial, &e.tool_name, &e.tool_version,
                              &e.verification_method, &e.verification_result, &e.validated_by}) {
      *text = bracketed(*text);
      texts.push_back(*text);
    }
  }
  for (std::size_t index = 0; index < record.items.size(); ++index) {
    vorn::Json item = record.items[index];
    if (!item.is_object()) continue;
    for (auto& [name, value] : item.items()) {
      if (!value.is_string()) continue;
      value = bracketed(value.get<std::string>());
      texts.push_back(value.get<std::string>());
    }
    record.items.set(index, item);
  }
  vorn::CertificatePageOptions options;
  options.fallback_host_name = "fallback-host";
  const std::string page = vorn::render_html_certificate(record, options);
  for (const std::string& text : texts) {
    if (needs_escaping(text)) FUZZ_REQUIRE(page.find(text) == std::string::npos);
  }
  (void)vorn::certificate_verification_link(record);
  return 0;
}
