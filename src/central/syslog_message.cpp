// RFC 5424 events of vault-log entries.
#include "central/syslog_message.hpp"

#include <optional>

#include "certificate/vault_checkpoint.hpp"
#include "certificate/vault_log_entry.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace {

// Facility 13 (log audit), severity 5 (notice); an erasure that failed items is 4
// (warning), so a collector's usual filters raise it.
constexpr int kFacility = 13;

// HOSTNAME and APP-NAME are printable US-ASCII without spaces, 255 at most.
std::string header_field(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c > 32 && c < 127) out += c;
  }
  if (out.empty()) return "-";
  return out.substr(0, 255);
}

// A PARAM-VALUE: '"', '\' and ']' escaped; bytes outside printable ASCII dropped, so
// a certificate's text can never end the element or the line.
std::string param_value(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c < 32 || c > 126) continue;
    if (c == '"' || c == '\\' || c == ']') out += '\\';
    out += c;
  }
  return out;
}

std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) out += (c >= 32 && c <= 126) ? c : '?';
  return out;
}

}  // namespace

std::string syslog_event(const OutboxRecord& record) {
  const std::optional<VaultLogEntry> entry = parse_vault_log_line(record.log_line);
  if (!entry) return {};
  const std::optional<VaultCheckpoint> checkpoint = parse_checkpoint_text(record.checkpoint_text);
  // Without a checkpoint for this entry, the head is the entry's own line hash: what a
  // checkpoint of the log up to here would sign.
  const std::string head = checkpoint ? checkpoint->head : sha256_hex(record.log_line);
  const std::string event(vault_event_name(entry->event));
  const bool has_file = !record.certificate_text.empty();
  const int severity = has_file && record.items_failed > 0 ? 4 : 5;

  std::string data = std::string("[") + kSyslogStructuredDataId + " seq=\"" + std::to_string(entry->sequence) +
                     "\" event=\"" + event + "\" certificate_id=\"" + param_value(entry->certificate_id) +
                     "\" file_sha256=\"" + entry->file_sha256 + "\" prev=\"" + entry->previous_sha256 + "\"";
  if (has_file) {
    data += " outcome=\"" + param_value(record.outcome) + "\" items=\"" + std::to_string(record.items) +
            "\" items_failed=\"" + std::to_string(record.items_failed) + "\"";
  }
  data += " checkpoint_head=\"" + head + "\"";
  if (checkpoint) data += " checkpoint_size=\"" + std::to_string(checkpoint->size) + "\"";
  if (!record.key_fingerprint.empty()) data += " key=\"" + param_value(record.key_fingerprint) + "\"";
  data += "]";

  std::string message = "certificate " + printable(entry->certificate_id) + " " + event;
  if (has_file) {
    message += ": " + printable(record.outcome) + ", " + std::to_string(record.items) + " items, " +
               std::to_string(record.items_failed) + " failed";
  }
  message += "; sha256 " + entry->file_sha256 + "; seq " + std::to_string(entry->sequence) + "; head " + head;

  return "<" + std::to_string(kFacility * 8 + severity) + ">1 " + entry->time + " " +
         header_field(record.installation) + " vorn-shredder - " + event + " " + data + " " + message;
}

std::string octet_counted_frame(const std::string& event) { return std::to_string(event.size()) + " " + event; }

}  // namespace vorn
