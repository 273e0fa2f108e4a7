// The outbox record's reader on arbitrary text, and the syslog event made of what it
// read: reading never throws; a record read writes back to text that reads as the same
// record; its event is one line whose header fields are printable ASCII and whose
// structured data parses as one element with every value closed and escaped, so no text
// of a record (an outcome, a host name) can break the event or its frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "central/outbox.hpp"
#include "central/syslog_message.hpp"
#include "fuzz_support.hpp"

namespace {

bool is_printable_ascii(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < 33 || c > 126) return false;
  }
  return true;
}

// "<PRI>1 TIME HOST APP PROCID MSGID [SD-ID NAME="VALUE"...] MSG"
bool is_one_framed_event(std::string_view event) {
  if (event.find('\n') != std::string_view::npos || event.find('\r') != std::string_view::npos) return false;
  std::size_t at = 0;
  for (int field = 0; field < 6; ++field) {
    const std::size_t space = event.find(' ', at);
    if (space == std::string_view::npos || !is_printable_ascii(event.substr(at, space - at))) return false;
    at = space + 1;
  }
  const std::string opener = std::string("[") + vorn::kSyslogStructuredDataId;
  if (event.substr(at, opener.size()) != opener) return false;
  at += opener.size();
  while (at < event.size() && event[at] == ' ') {
    ++at;
    const std::size_t equals = event.find("=\"", at);
    if (equals == std::string_view::npos) return false;
    const std::string_view name = event.substr(at, equals - at);
    if (!is_printable_ascii(name) || name.find_first_of("= ]\"") != std::string_view::npos) return false;
    at = equals + 2;
    bool closed = false;
    while (at < event.size() && !closed) {
      const char c = event[at++];
      if (c == '\\') {
        if (at >= event.size()) return false;
        ++at;
      } else if (c == '"') {
        closed = true;
      } else if (c == ']') {
        return false;  // must be escaped inside a value
      }
    }
    if (!closed) return false;
  }
  if (at >= event.size() || event[at] != ']') return false;
  ++at;
  return at == event.size() || event[at] == ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<vorn::OutboxRecord> record = vorn::parse_outbox_record(text);
  if (!record) return 0;
  const std::string written = vorn::outbox_record_text(*record);
  const std::optional<vorn::OutboxRecord> again = vorn::parse_outbox_record(written);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(vorn::outbox_record_text(*again) == written);
  const std::string event = vorn::syslog_event(*record);
  if (event.empty()) return 0;
  FUZZ_REQUIRE(is_one_framed_event(event));
  FUZZ_REQUIRE(vorn::octet_counted_frame(event) == std::to_string(event.size()) + " " + event);
  return 0;
}
