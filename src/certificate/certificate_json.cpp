// Writers and the strict reader of the certificate's JSON text, and its seal.
// nlohmann::json is used for escaping and parsing only: it keeps object members in
// byte order, so the record's declared order is written here by hand.
#include "certificate/certificate_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>

#include "certificate/flat_item.hpp"
#include "certificate/record_file_reader.hpp"

#include "util/sha256.hpp"

namespace vorn {
namespace {

using Certificate = SanitizationCertificate;

enum class FieldKind { kText, kCount, kDuration, kItems };

struct Field {
  const char* name;
  FieldKind kind;
  std::string Certificate::*text = nullptr;
  std::uint64_t Certificate::*count = nullptr;
  bool is_optional = false;  // reads as "" when missing
};

constexpr Field text_field(const char* name, std::string Certificate::*member, bool is_optional = false) {
  return {name, FieldKind::kText, member, nullptr, is_optional};
}
constexpr Field count_field(const char* name, std::uint64_t Certificate::*member) {
  return {name, FieldKind::kCount, nullptr, member, false};
}

// The declared order: the order of the file and of the array form.
const std::array<Field, 26> kFields = {{
    text_field("certificate_id", &Certificate::certificate_id),
    text_field("organization", &Certificate::organization),
    text_field("operator", &Certificate::operator_name),
    text_field("client_company", &Certificate::client_company, true),
    text_field("client_address", &Certificate::client_address, true),
    text_field("client_contact", &Certificate::client_contact, true),
    text_field("client_notes", &Certificate::client_notes, true),
    text_field("hostname", &Certificate::hostname, true),
    text_field("timestamp_started", &Certificate::timestamp_started),
    text_field("timestamp_completed", &Certificate::timestamp_completed),
    text_field("sanitization_status", &Certificate::sanitization_status),
    text_field("sanitization_standard", &Certificate::sanitization_standard),
    text_field("algorithm_name", &Certificate::algorithm_name),
    count_field("total_passes", &Certificate::total_passes),
    count_field("total_items", &Certificate::total_items),
    count_field("total_bytes", &Certificate::total_bytes),
    text_field("total_size_formatted", &Certificate::total_size_formatted),
    count_field("successful_items", &Certificate::successful_items),
    count_field("failed_items", &Certificate::failed_items),
    {"duration_seconds", FieldKind::kDuration},
    text_field("storage_type", &Certificate::storage_type),
    text_field("filesystem", &Certificate::filesystem),
    text_field("mount_point", &Certificate::mount_point),
    text_field("compliance_statement", &Certificate::compliance_statement),
    text_field("integrity_seal_sha256", &Certificate::integrity_seal_sha256),
    {"items", FieldKind::kItems},
}};

constexpr const char* kVolumeMember = "volume";
constexpr const char* kRetainedCopiesMember = "retained_copies";

struct RetainedCopiesField {
  const char* name;
  std::string RetainedCopiesRecord::*text;
};

const std::array<RetainedCopiesField, 3> kRetainedCopiesFields = {{
    {"volume", &RetainedCopiesRecord::volume},
    {"shadow_copies", &RetainedCopiesRecord::shadow_copies},
    {"change_journal", &RetainedCopiesRecord::change_journal},
}};

struct EvidenceField {
  const char* name;
  std::string SanitizationEvidence::*text;
};

// After the items, in this order; a record has all of them or none.
const std::array<EvidenceField, 8> kEvidenceFields = {{
    {"device_make", &SanitizationEvidence::device_make},
    {"device_model", &SanitizationEvidence::device_model},
    {"device_serial", &SanitizationEvidence::device_serial},
    {"tool_name", &SanitizationEvidence::tool_name},
    {"tool_version", &SanitizationEvidence::tool_version},
    {"verification_method", &SanitizationEvidence::verification_method},
    {"verification_result", &SanitizationEvidence::verification_result},
    {"validated_by", &SanitizationEvidence::validated_by},
}};

// ---- writing ----

Json volume_json(const VolumeWipeRecord& volume) {
  return Json{{"mount_point", volume.mount_point},
              {"label", volume.label},
              {"device", volume.device},
              {"filesystem", volume.filesystem},
              {"media", volume.media},
              {"is_removable", volume.is_removable},
              {"total_bytes", volume.total_bytes},
              {"items_shredded", volume.items_shredded},
              {"items_failed", volume.items_failed},
              {"free_space_bytes_filled", volume.free_space_bytes_filled},
              {"free_space_outcome", volume.free_space_outcome},
              {"trim_outcome", volume.trim_outcome}};
}

Json retained_copies_json(const RetainedCopiesRecord& retained) {
  Json object = Json::object();
  for (const RetainedCopiesField& field : kRetainedCopiesFields) object[field.name] = retained.*field.text;
  return object;
}

std::string json_string(std::string_view text) {
  return to_compact_json(Json(std::string(text)));
}

// Shortest text that reads back to the same double, always with a fraction or an
// exponent ("3.0"); null when not finite.
std::string duration_text(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Each line of an indented dump pushed `depth` levels deeper. Line breaks occur only
// between tokens: inside strings they are always escaped.
void append_indented_item(std::string& out, const Json& item, int depth) {
  const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
  const std::string dumped = to_indented_json(item);
  out += pad;
  for (char c : dumped) {
    out += c;
    if (c == '\n') out += pad;
  }
}

// Takes the text written so far when a record's file is streamed rather than kept whole.
using TextSink = std::function<void(std::string_view)>;
constexpr std::size_t kSinkChunk = 64 * 1024;

// The items a record's text is written from: its own list, or items made one at a time
// by whoever writes a record too big to hold.
struct ItemsToWrite {
  std::size_t count = 0;
  std::function<Json(std::size_t)> item;
  std::function<std::string(std::size_t)> compact_text;
};

ItemsToWrite own_items(const CertificateItemList& items) {
  return {items.size(), [&items](std::size_t i) { return items[i]; },
          [&items](std::size_t i) { return std::string(items.text(i)); }};
}

void append_items(std::string& out, const ItemsToWrite& items, bool is_indented, const TextSink* sink) {
  if (items.count == 0) {
    out += "[]";
    return;
  }
  out += "[";
  for (std::size_t i = 0; i < items.count; ++i) {
    if (i > 0) out += ",";
    if (is_indented) {
      out += "\n";
      append_indented_item(out, items.item(i), 2);
    } else {
      out += items.compact_text(i);  // already the compact form
    }
    if (sink != nullptr && out.size() >= kSinkChunk) {
      (*sink)(out);
      out.clear();
    }
  }
  out += is_indented ? "\n  ]" : "]";
}

void append_value(std::string& out, const Certificate& certificate, const Field& field, bool is_indented,
                  const ItemsToWrite& items, const TextSink* sink) {
  switch (field.kind) {
    case FieldKind::kText:
      out += json_string(certificate.*field.text);
      return;
    case FieldKind::kCount:
      out += std::to_string(certificate.*field.count);
      return;
    case FieldKind::kDuration:
      out += duration_text(certificate.duration_seconds);
      return;
    case FieldKind::kItems:
      append_items(out, items, is_indented, sink);
      return;
  }
  out += "null";
}

// Room for the whole text at once, so the largest records are not copied while they
// grow: the items' compact texts plus what indenting adds to each of their lines.
std::size_t estimated_length(const Certificate& certificate, bool is_indented) {
  std::size_t length = 4096;
  for (std::size_t i = 0; i < certificate.items.size(); ++i) {
    const std::string_view text = certificate.items.text(i);
    length += text.size() + 2;
    if (is_indented) {
      for (char c : text) length += (c == ',' || c == '{' || c == '[') ? 10 : 0;
      length += 8;
    }
  }
  return length;
}

// `,"name": {...}`, the object one level in when indented.
void append_object_member(std::string& out, const char* name, const Json& object, bool is_indented) {
  out += is_indented ? ",\n  " : ",";
  out += json_string(name);
  if (!is_indented) {
    out += ":" + to_compact_json(object);
    return;
  }
  out += ": ";
  for (char c : to_indented_json(object)) {
    out += c;
    if (c == '\n') out += "  ";
  }
}

// With a sink, the text goes to it in pieces and what is left at the end is returned.
std::string write_certificate(const Certificate& certificate, bool is_indented, const TextSink* sink = nullptr,
                              const ItemsToWrite* items = nullptr) {
  const ItemsToWrite own = items == nullptr ? own_items(certificate.items) : ItemsToWrite{};
  std::string out;
  out.reserve(sink != nullptr ? kSinkChunk + 4096 : estimated_length(certificate, is_indented));
  out += "{";
  bool is_first = true;
  for (const Field& field : kFields) {
    // The members about the volume go before the items, where a reader still sees them.
    if (field.kind == FieldKind::kItems) {
      if (certificate.volume) append_object_member(out, kVolumeMember, volume_json(*certificate.volume), is_indented);
      if (certificate.retained_copies) {
        append_object_member(out, kRetainedCopiesMember, retained_copies_json(*certificate.retained_copies),
                             is_indented);
      }
    }
    if (!is_first) out += ",";
    is_first = false;
    if (is_indented) out += "\n  ";
    out += json_string(field.name);
    out += is_indented ? ": " : ":";
    append_value(out, certificate, field, is_indented, items == nullptr ? own : *items, sink);
  }
  if (certificate.evidence) {
    for (const EvidenceField& field : kEvidenceFields) {
      out += is_indented ? ",\n  " : ",";
      out += json_string(field.name);
      out += is_indented ? ": " : ":";
      out += json_string((*certificate.evidence).*field.text);
    }
  }
  out += is_indented ? "\n}" : "}";
  return out;
}

// ---- reading ----

struct TooDeep {};
struct RepeatedMember {
  std::string name;
};

bool is_record_member(const std::string& name) {
  if (name == kVolumeMember || name == kRetainedCopiesMember) return true;
  for (const EvidenceField& field : kEvidenceFields) {
    if (name == field.name) return true;
  }
  for (const Field& field : kFields) {
    if (name == field.name) return true;
  }
  return false;
}

// One JSON value with the reader's extra rules: nesting limit, and no record member
// named twice in the top-level object (the library would keep the last silently).
// With `items`, the elements of the top-level object's "items" array go there as
// compact texts and are left out of the returned value: a record of 50,000 items
// never becomes one tree of nodes.
Result<Json> parse_record_value(std::string_view text, CertificateItemList* items = nullptr) {
  if (text.starts_with("\xEF\xBB\xBF")) return Status::invalid("certificate: byte-order mark before the JSON text");
  bool is_object_at_top = false;
  bool is_in_items = false;
  std::string member;  // the top-level member being read
  std::set<std::string> seen;
  const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    const bool is_start = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (is_start && depth >= kMaxJsonDepth) throw TooDeep{};
    if (is_start && depth == 0) is_object_at_top = event == Json::parse_event_t::object_start;
    if (event == Json::parse_event_t::key && depth == 1 && is_object_at_top) {
      member = parsed.get_ref<const std::string&>();
      if (is_record_member(member) && !seen.insert(member).second) throw RepeatedMember{member};
    }
    if (items == nullptr || !is_object_at_top) return true;
    if (depth == 1 && event == Json::parse_event_t::array_start) is_in_items = member == "items";
    if (depth == 1 && event == Json::parse_event_t::array_end) is_in_items = false;
    const bool is_element_end = event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end ||
                                event == Json::parse_event_t::value;
    if (is_in_items && depth == 2 && is_element_end) {
      items->push_back(parsed);
      return false;  // kept as text, not in the tree
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Json::exception& error) {
    return Status::invalid(std::string("certificate: not one JSON value: ") + error.what());
  } catch (const TooDeep&) {
    return Status::invalid("certificate: JSON nested too deeply");
  } catch (const RepeatedMember& repeated) {
    return Status::invalid("certificate: member '" + repeated.name + "' occurs twice");
  }
}

Status read_field(const Json& value, const Field& field, Certificate& out) {
  const auto wrong_type = [&](const char* expected) {
    return Status::invalid(std::string("certificate: member '") + field.name + "' is not " + expected);
  };
  switch (field.kind) {
    case FieldKind::kText:
      if (!value.is_string()) return wrong_type("a string");
      out.*field.text = value.get<std::string>();
      return Status::ok();
    case FieldKind::kCount:
      if (value.is_number_unsigned()) {
        out.*field.count = value.get<std::uint64_t>();
      } else if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
        out.*field.count = 0;  // "-0"
      } else {
        return wrong_type("a non-negative integer");
      }
      return Status::ok();
    case FieldKind::kDuration:
      if (!value.is_number()) return wrong_type("a number");
      out.duration_seconds = value.get<double>();
      return Status::ok();
    case FieldKind::kItems:
      if (!value.is_array()) return wrong_type("an array");
      out.items.clear();
      for (const Json& item : value) out.items.push_back(item);
      return Status::ok();
  }
  return Status::ok();
}

Result<VolumeWipeRecord> read_volume(const Json& value) {
  if (!value.is_object()) return Status::invalid("certificate: member 'volume' is not an object");
  VolumeWipeRecord volume;
  const auto text = [&](const char* name, std::string& out) {
    const auto found = value.find(name);
    if (found != value.end() && found->is_string()) out = found->get<std::string>();
  };
  const auto count = [&](const char* name, std::uint64_t& out) {
    const auto found = value.find(name);
    if (found != value.end() && found->is_number_unsigned()) out = found->get<std::uint64_t>();
  };
  text("mount_point", volume.mount_point);
  text("label", volume.label);
  text("device", volume.device);
  text("filesystem", volume.filesystem);
  text("media", volume.media);
  if (const auto found = value.find("is_removable"); found != value.end() && found->is_boolean()) {
    volume.is_removable = found->get<bool>();
  }
  count("total_bytes", volume.total_bytes);
  count("items_shredded", volume.items_shredded);
  count("items_failed", volume.items_failed);
  count("free_space_bytes_filled", volume.free_space_bytes_filled);
  text("free_space_outcome", volume.free_space_outcome);
  text("trim_outcome", volume.trim_outcome);
  return volume;
}

// Strict, as the evidence members are: a record read with one of these texts missing
// would be written back unlike what was signed.
Result<RetainedCopiesRecord> read_retained_copies(const Json& value) {
  const auto refused = [](const std::string& why) {
    return Status::invalid(std::string("certificate: member '") + kRetainedCopiesMember + "' " + why);
  };
  if (!value.is_object()) return refused("is not an object");
  RetainedCopiesRecord retained;
  for (const RetainedCopiesField& field : kRetainedCopiesFields) {
    const auto found = value.find(field.name);
    if (found == value.end()) return refused(std::string("has no '") + field.name + "'");
    if (!found->is_string()) return refused(std::string("has a '") + field.name + "' that is not a string");
    retained.*field.text = found->get<std::string>();
  }
  return retained;
}

Result<Certificate> read_object(const Json& object) {
  Certificate certificate;
  for (const Field& field : kFields) {
    const auto found = object.find(field.name);
    if (found == object.end()) {
      if (field.is_optional) continue;  // default ""
      return Status::invalid(std::string("certificate: member '") + field.name + "' is missing");
    }
    if (Status status = read_field(*found, field, certificate); !status.is_ok()) return status;
  }
  if (const auto found = object.find(kVolumeMember); found != object.end()) {
    Result<VolumeWipeRecord> volume = read_volume(*found);
    if (!volume.is_ok()) return volume.status();
    certificate.volume = std::move(volume).value();
  }
  if (const auto found = object.find(kRetainedCopiesMember); found != object.end()) {
    Result<RetainedCopiesRecord> retained = read_retained_copies(*found);
    if (!retained.is_ok()) return retained.status();
    certificate.retained_copies = std::move(retained).value();
  }
  const bool has_evidence = std::any_of(kEvidenceFields.begin(), kEvidenceFields.end(), [&](const EvidenceField& field) {
    return object.contains(field.name);
  });
  if (has_evidence) {
    // All or none: a record missing some would be written back with them, and its
    // signature would no longer fit its text.
    SanitizationEvidence& evidence = certificate.evidence.emplace();
    for (const EvidenceField& field : kEvidenceFields) {
      const auto found = object.find(field.name);
      if (found == object.end()) return Status::invalid(std::string("certificate: member '") + field.name + "' is missing");
      if (!found->is_string()) return Status::invalid(std::string("certificate: member '") + field.name + "' is not a string");
      evidence.*field.text = found->get<std::string>();
    }
  }
  return certificate;
}

Result<Certificate> read_array(const Json& array) {
  const bool has_evidence = array.size() == kFields.size() + kEvidenceFields.size();
  if (array.size() != kFields.size() && !has_evidence) {
    return Status::invalid("certificate: array form holds " + std::to_string(array.size()) + " values, not " +
                           std::to_string(kFields.size()) + " or " +
                           std::to_string(kFields.size() + kEvidenceFields.size()));
  }
  Certificate certificate;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (Status status = read_field(array[i], kFields[i], certificate); !status.is_ok()) return status;
  }
  if (has_evidence) {
    SanitizationEvidence& evidence = certificate.evidence.emplace();
    for (std::size_t i = 0; i < kEvidenceFields.size(); ++i) {
      const Json& value = array[kFields.size() + i];
      if (!value.is_string()) {
        return Status::invalid(std::string("certificate: member '") + kEvidenceFields[i].name + "' is not a string");
      }
      evidence.*kEvidenceFields[i].text = value.get<std::string>();
    }
  }
  return certificate;
}

}  // namespace

std::string certificate_file_text(const SanitizationCertificate& certificate) {
  return write_certificate(certificate, /*is_indented=*/true);
}

std::string certificate_file_digest(const SanitizationCertificate& certificate) {
  Sha256 digest;
  const TextSink sink = [&digest](std::string_view piece) { digest.update(piece); };
  digest.update(write_certificate(certificate, /*is_indented=*/true, &sink));
  return to_lower_hex(digest.finish());
}

TextPieces certificate_file_pieces(std::shared_ptr<const SanitizationCertificate> certificate) {
  // The text around the items, from the record written without them: a top-level
  // member starts its own line, which no string value can hold, so the split is exact.
  SanitizationCertificate head = *certificate;
  head.items.clear();
  const std::string around = write_certificate(head, /*is_indented=*/true);
  constexpr std::string_view kEmptyItems = "\n  \"items\": []";
  const std::size_t at = around.find(kEmptyItems);
  struct State {
    std::shared_ptr<const SanitizationCertificate> record;
    std::string before;
    std::string after;
    std::size_t next = 0;
    bool is_started = false;
  };
  auto state = std::make_shared<State>();
  state->record = std::move(certificate);
  const std::size_t split = at == std::string::npos ? around.size() : at + kEmptyItems.size() - 1;
  state->before = around.substr(0, split);  // up to and with the '['
  state->after = around.substr(split);      // from the ']'
  if (!state->record->items.empty()) state->after.insert(0, "\n  ");
  return [state](std::string& piece) {
    if (!state->is_started) {
      piece += state->before;
      state->is_started = true;
    }
    const CertificateItemList& items = state->record->items;
    const std::size_t start = piece.size();
    while (state->next < items.size() && piece.size() - start < kSinkChunk) {
      if (state->next > 0) piece += ",";
      piece += "\n";
      append_indented_item(piece, items[state->next++], 2);
    }
    if (state->next < items.size()) return true;
    piece += state->after;
    state->after.clear();
    return false;
  };
}

Result<FilePieces> certificate_file_bytes_pieces(const std::filesystem::path& file) {
  Result<RecordFileReader> opened = RecordFileReader::open(file);
  if (!opened.is_ok()) return opened.status();
  auto reader = std::make_shared<RecordFileReader>(std::move(opened).value());
  if (Status read = reader->read_to_end({}); !read.is_ok()) return read;
  if (const Result<SanitizationCertificate> head = reader->head(); !head.is_ok()) return head.status();
  reader->rewind();
  return FilePieces([reader](std::string& piece) -> Result<bool> {
    std::string bytes;
    const RecordFileReader::Hooks hooks{[&bytes](std::string_view read) { bytes = read; },
                                        [](std::size_t, std::string_view item) -> Status {
                                          if (is_json_item(item)) return Status::ok();
                                          return Status::invalid("certificate: an item does not read as JSON");
                                        }};
    Result<bool> stepped = reader->step(hooks);
    if (!stepped.is_ok()) return stepped.status();
    piece += bytes;
    return stepped.value();
  });
}

void write_certificate_file(const SanitizationCertificate& head, std::size_t count,
                            const std::function<Json(std::size_t)>& item_at,
                            const std::function<void(std::string_view)>& sink) {
  const ItemsToWrite items{count, item_at, nullptr};
  sink(write_certificate(head, /*is_indented=*/true, &sink, &items));
}

std::string certificate_compact_text(const SanitizationCertificate& certificate) {
  return write_certificate(certificate, /*is_indented=*/false);
}

namespace {

// Every member of the generic object but the items.
Json certificate_json_object_without_items(const SanitizationCertificate& certificate) {
  Json object = Json::object();
  for (const Field& field : kFields) {
    switch (field.kind) {
      case FieldKind::kText:
        object[field.name] = certificate.*field.text;
        break;
      case FieldKind::kCount:
        object[field.name] = certificate.*field.count;
        break;
      case FieldKind::kDuration:
        // The library writes a non-finite double as null.
        object[field.name] = certificate.duration_seconds;
        break;
      case FieldKind::kItems:
        break;
    }
  }
  if (certificate.volume) object[kVolumeMember] = volume_json(*certificate.volume);
  if (certificate.retained_copies) object[kRetainedCopiesMember] = retained_copies_json(*certificate.retained_copies);
  if (certificate.evidence) {
    for (const EvidenceField& field : kEvidenceFields) object[field.name] = (*certificate.evidence).*field.text;
  }
  return object;
}

}  // namespace

Json certificate_json_object(const SanitizationCertificate& certificate) {
  Json object = certificate_json_object_without_items(certificate);
  to_json(object["items"], certificate.items);
  return object;
}

std::string certificate_object_text(const SanitizationCertificate& certificate) {
  // The members around "items" as two small objects; the library orders each by name,
  // so their texts joined around the items are the whole object's text.
  Json before = Json::object();
  Json after = Json::object();
  Json all = certificate_json_object_without_items(certificate);
  for (auto& [name, value] : all.items()) {
    (std::string_view(name) < "items" ? before : after)[name] = std::move(value);
  }
  const auto members = [](const Json& object) {
    const std::string text = to_compact_json(object);
    return text.substr(1, text.size() - 2);  // without its braces
  };
  std::string out = "{" + members(before);
  out += out.size() > 1 ? ",\"items\":[" : "\"items\":[";
  for (std::size_t i = 0; i < certificate.items.size(); ++i) {
    if (i > 0) out += ",";
    out += certificate.items.text(i);
  }
  out += "]";
  const std::string rest = members(after);
  if (!rest.empty()) out += "," + rest;
  return out + "}";
}

Result<SanitizationCertificate> read_certificate_text(std::string_view text) {
  CertificateItemList items;
  Result<Json> parsed = parse_record_value(text, &items);
  if (!parsed.is_ok()) return parsed.status();
  const Json& value = parsed.value();
  try {
    if (value.is_object()) {
      Result<Certificate> read = read_object(value);
      if (read.is_ok()) read.value().items = std::move(items);
      return read;
    }
    if (value.is_array()) return read_array(value);
  } catch (const Json::exception& error) {
    return Status::invalid(std::string("certificate: ") + error.what());
  }
  return Status::invalid("certificate: the JSON text is neither an object nor an array");
}

std::string integrity_seal(std::string_view certificate_id, std::string_view status, std::uint64_t total_items,
                           std::uint64_t total_bytes) {
  const std::string text = "{\"certificate_id\":" + json_string(certificate_id) + ",\"status\":" + json_string(status) +
                           ",\"total_items\":" + std::to_string(total_items) +
                           ",\"total_bytes\":" + std::to_string(total_bytes) + "}";
  return sha256_hex(text);
}

std::string certificate_file_name(std::string_view certificate_id) {
  return "cert_" + std::string(certificate_id) + ".json";
}

Json volume_wipe_json(const VolumeWipeRecord& volume) { return volume_json(volume); }

Result<VolumeWipeRecord> read_volume_wipe_json(const Json& value) { return read_volume(value); }

}  // namespace vorn
