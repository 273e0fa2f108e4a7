// The audit ledger: one CSV line per certificate item, for spreadsheets and audit
// tools. Cells that could start a formula are guarded; cells holding a separator are
// quoted (RFC 4180) so a path with a comma stays one cell.
#include <algorithm>
#include <string>
#include <string_view>

#include "certificate/certificate_documents.hpp"
#include "certificate/flat_item.hpp"
#include "certificate/record_file_reader.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

constexpr std::string_view kHeader = "Certificate ID,Path,Type,Size Bytes,Pre-Shred Hash,Status,Verification";
constexpr std::string_view kLineBreak = "\r\n";
// A record that names its device and tool adds them to every line, and a column for
// the organisation's reviewer; an older record's ledger keeps its seven columns.
constexpr std::string_view kEvidenceHeader = ",Device Make,Device Model,Device Serial,Tool,Validated By";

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
  const auto is_separator = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
  if (std::none_of(value.begin(), value.end(), is_separator)) return value;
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

// The lines of one record's ledger: what every line repeats is made once.
struct LedgerLines {
  std::string id_cell;
  std::string evidence_cells;  // the same on every line
  bool has_evidence = false;
  bool is_read_back = true;    // false: no item was read back, whatever it says

  explicit LedgerLines(const SanitizationCertificate& certificate) {
    id_cell = quote_if_needed(certificate.certificate_id);
    if (const std::optional<SanitizationEvidence>& evidence = certificate.evidence) {
      has_evidence = true;
      for (const std::string* cell : {&evidence->device_make, &evidence->device_model, &evidence->device_serial}) {
        evidence_cells += "," + guarded_cell(*cell);
      }
      evidence_cells += "," + guarded_cell(evidence->tool_name + " " + evidence->tool_version);
      evidence_cells += "," + guarded_cell(evidence->validated_by);
      is_read_back = was_read_back(*evidence);
    }
  }

  void append_header(std::string& text) const {
    text += kHeader;
    if (has_evidence) text += kEvidenceHeader;
  }

  void append_line(std::string& text, const Json& item) const {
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
    text += !is_read_back ? kVerificationNotPerformed : verification_passed(item) ? "Passed" : "Failed";
    text += evidence_cells;
  }
};

// A row is whole text, so each piece is made valid UTF-8 on its own.
constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

TextPieces csv_ledger_pieces(std::shared_ptr<const SanitizationCertificate> certificate) {
  struct State {
    std::shared_ptr<const SanitizationCertificate> record;
    LedgerLines lines;
    std::size_t next = 0;
    bool is_started = false;
  };
  auto state = std::make_shared<State>(State{certificate, LedgerLines(*certificate)});
  return [state](std::string& piece) {
    std::string text;
    if (!state->is_started) {
      state->lines.append_header(text);
      state->is_started = true;
    }
    const CertificateItemList& items = state->record->items;
    while (state->next < items.size() && text.size() < kPieceBytes) {
      state->lines.append_line(text, items[state->next++]);
    }
    piece += utf8_lossy(text);
    return state->next < items.size();
  };
}

Result<FilePieces> csv_ledger_file_pieces(const std::filesystem::path& file) {
  // First the members after the items (the evidence every line repeats), then the items.
  Result<RecordFileReader> opened = RecordFileReader::open(file);
  if (!opened.is_ok()) return opened.status();
  auto reader = std::make_shared<RecordFileReader>(std::move(opened).value());
  if (Status read = reader->read_to_end({}); !read.is_ok()) return read;
  const Result<SanitizationCertificate> head = reader->head();
  if (!head.is_ok()) return head.status();
  reader->rewind();
  struct State {
    std::shared_ptr<RecordFileReader> reader;
    LedgerLines lines;
    bool is_started = false;
  };
  auto state = std::make_shared<State>(State{std::move(reader), LedgerLines(head.value())});
  return FilePieces([state](std::string& piece) -> Result<bool> {
    std::string text;
    if (!state->is_started) {
      state->lines.append_header(text);
      state->is_started = true;
    }
    const RecordFileReader::Hooks hooks{nullptr, [&](std::size_t, std::string_view item) -> Status {
      const Json parsed = read_item(item);
      if (parsed.is_discarded()) return Status::invalid("certificate: an item does not read as JSON");
      state->lines.append_line(text, parsed);
      return Status::ok();
    }};
    bool is_more = true;
    while (is_more && text.size() < kPieceBytes) {
      Result<bool> stepped = state->reader->step(hooks);
      if (!stepped.is_ok()) return stepped.status();
      is_more = stepped.value();
    }
    // Every text the parsers take is valid UTF-8 already.
    piece += text;
    return is_more;
  });
}

std::string render_csv_ledger(const SanitizationCertificate& certificate) {
  // The pieces share the record's items; nothing is copied but the summary members.
  const TextPieces pieces = csv_ledger_pieces(std::make_shared<const SanitizationCertificate>(certificate));
  std::string text;
  while (pieces(text)) {
  }
  return text;
}

}  // namespace vorn
