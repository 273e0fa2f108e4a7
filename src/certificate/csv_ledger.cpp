// The audit ledger: one CSV line per certificate item, for spreadsheets and audit
// tools. Cells that could start a formula are guarded; cells holding a separator are
// quoted (RFC 4180) so a path with a comma stays one cell.
#include <string>
#include <string_view>

#include "certificate/certificate_documents.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr std::string_view kHeader = "Certificate ID,Path,Type,Size Bytes,Pre-Shred Hash,Status,Verification";
constexpr std::string_view kLineBreak = "\r\n";

// A spreadsheet reads a cell starting with one of these as a formula (or, for tab and
// carriage return, strips them and then may): an apostrophe keeps the cell text.
std::string guard_formula(std::string value) {
  if (!value.empty()) {
    switch (value.front()) {
      case '=':
      case '+':
      case '-':
      case '@':
      case '\t':
      case '\r':
        value.insert(value.begin(), '\'');
        break;
      default:
        break;
    }
  }
  return value;
}

// Quotes exactly the cells that a CSV reader would otherwise split.
std::string quote_if_needed(std::string value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string guarded_cell(std::string value) { return quote_if_needed(guard_formula(std::move(value))); }

std::string size_cell(const Json& item) {
  if (item.is_object()) {
    auto found = item.find("size_bytes");
    // Only whole non-negative numbers count; negative or fractional sizes read as 0.
    if (found != item.end() && found->is_number_unsigned()) return std::to_string(found->get<std::uint64_t>());
    if (found != item.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
      return std::to_string(found->get<std::int64_t>());
    }
  }
  return "0";
}

bool verification_passed(const Json& item) {
  if (!item.is_object()) return false;
  auto found = item.find("verification_passed");
  return found != item.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

std::string render_csv_ledger(const SanitizationCertificate& certificate) {
  const std::string id_cell = quote_if_needed(certificate.certificate_id);
  std::string text(kHeader);
  for (const Json& item : certificate.items) {
    text += kLineBreak;
    text += id_cell;
    text += ',';
    text += guarded_cell(string_member(item, "path", ""));
    text += ',';
    text += guarded_cell(string_member(item, "type", ""));
    text += ',';
    text += size_cell(item);
    text += ',';
    text += guarded_cell(string_member(item, "pre_shred_hash", "N/A"));
    text += ',';
    text += guarded_cell(string_member(item, "status", ""));
    text += ',';
    text += verification_passed(item) ? "Passed" : "Failed";
  }
  return utf8_lossy(text);
}

}  // namespace vorn
