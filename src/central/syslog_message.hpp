// One RFC 5424 event per vault-log entry, framed by octet counting (RFC 6587) for a
// TCP or TLS stream. Structured data sits under the private enterprise number 32473,
// the example number IANA reserves for documentation (RFC 5612): an organisation that
// has its own can map it in its collector. Pure text work.
#pragma once

#include <string>

#include "central/outbox.hpp"

namespace vorn {

inline constexpr const char* kSyslogStructuredDataId = "vorn@32473";

// The event's text without framing: "<109>1 TIME HOST vorn-shredder - EVENT [vorn@32473
// ...] MESSAGE". Empty when the record holds no vault-log entry.
std::string syslog_event(const OutboxRecord& record);

// "LENGTH SP EVENT", the octet-counted frame.
std::string octet_counted_frame(const std::string& event);

}  // namespace vorn
