// The vault log line's canonical form: written by hand, read by the JSON reader and
// then written again, so only the exact canonical bytes count as an entry.
#include "certificate/vault_log_entry.hpp"

#include <algorithm>
#include <array>

#include "certificate/certificate_vault.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

// Serves both writing and reading. Changing a name here would make lines already logged under the
// old one unreadable as entries, and a new event also needs the array size raised.
constexpr std::array<std::pair<VaultEvent, std::string_view>, 5> kEventNames = {{
    {VaultEvent::kPresent, "present"},
    {VaultEvent::kStored, "stored"},
    {VaultEvent::kDeleted, "deleted"},
    {VaultEvent::kPruned, "pruned"},
    {VaultEvent::kPurged, "purged"},
}};

std::optional<VaultEvent> event_from_name(std::string_view name) {
  for (const auto& [event, text] : kEventNames) {
    if (text == name) return event;
  }
  return std::nullopt;
}

// "2027-01-03T03:55:05Z": digits where digits go.
bool is_log_time(std::string_view text) {
  // A 'd' stands for one digit and any other character for itself. Only the shape is checked, so a
  // month of 13 passes.
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool is_digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !is_digit : text[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view vault_event_name(VaultEvent event) {
  for (const auto& [known, text] : kEventNames) {
    if (known == event) return text;
  }
  // This name is not in the table, so a line carrying it would not be read back as an entry.
  return "unknown";
}

bool is_removal(VaultEvent event) {
  return event == VaultEvent::kDeleted || event == VaultEvent::kPruned || event == VaultEvent::kPurged;
}

bool is_sha256_hex(std::string_view text) {
  // Upper-case digits are refused because digests are compared as text, where "AB" and "ab"
  // differ.
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string vault_log_line(const VaultLogEntry& entry) {
  std::string line;
  line.reserve(256);
  line += "{\"seq\":" + std::to_string(entry.sequence);
  line += ",\"time\":\"" + entry.time;
  line += "\",\"event\":\"" + std::string(vault_event_name(entry.event));
  line += "\",\"certificate_id\":\"" + entry.certificate_id;
  line += "\",\"file_sha256\":\"" + entry.file_sha256;
  line += std::string("\",\"signed\":") + (entry.is_signed ? "true" : "false");
  // The newline belongs to the line and therefore to its hash; dropping it would break the chain
  // with the next entry.
  line += ",\"prev\":\"" + entry.previous_sha256 + "\"}\n";
  return line;
}

std::optional<VaultLogEntry> parse_vault_log_line(std::string_view line) {
  // Removed so that both accepted forms are compared alike further down.
  if (line.ends_with('\n')) line.remove_suffix(1);
  const std::optional<Json> value = parse_json_document(line);
  // Exactly seven members, the seven looked up below, so an extra one cannot slip in.
  if (!value || !value->is_object() || value->size() != 7) return std::nullopt;
  try {
    const Json& v = *value;
    // An unsigned number rules out -1 and 1.5, and a boolean rules out 1 in place of true. A
    // missing member makes at() throw, which ends in the catch below.
    if (!v.at("seq").is_number_unsigned() || !v.at("signed").is_boolean()) return std::nullopt;
    for (const char* text : {"time", "event", "certificate_id", "file_sha256", "prev"}) {
      if (!v.at(text).is_string()) return std::nullopt;
    }
    const std::optional<VaultEvent> event = event_from_name(v.at("event").get<std::string>());
    // The fallback event only lets the entry be built; a line with an unknown event name is turned
    // away by the next check.
    VaultLogEntry entry{v.at("seq").get<std::uint64_t>(),         v.at("time").get<std::string>(),
                        event.value_or(VaultEvent::kStored),      v.at("certificate_id").get<std::string>(),
                        v.at("file_sha256").get<std::string>(),   v.at("signed").get<bool>(),
                        v.at("prev").get<std::string>()};
    if (!event || !is_log_time(entry.time) || !is_valid_certificate_id(entry.certificate_id) || !is_sha256_hex(entry.file_sha256) ||
        !is_sha256_hex(entry.previous_sha256)) {
      return std::nullopt;
    }
    // Written again, it must give the same bytes: nothing but the canonical form is an entry.
    std::string again = vault_log_line(entry);
    // The written line ends in a newline and the one compared with it has lost its own.
    again.pop_back();
    // Catches what the JSON reader forgives: "seq": 7 with a space parses to the same entry but is
    // written back without it, so the texts differ.
    if (again != line) return std::nullopt;
    return entry;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The views point into the given text, which must outlive them.
std::vector<std::string_view> split_log_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The newline stays with its line, so "a\nb" gives "a\n" and "b". Text ending in a newline
    // yields no empty last line, and empty text yields no lines.
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

}  // namespace vorn
