// Sends a batch of outbox records to the syslog receiver as RFC 5424 events over one
// connection (plain TCP, or TLS checked against the CA file and the host name). The
// sender's thread only.
#pragma once

#include <vector>

#include "central/central_settings.hpp"
#include "central/outbox.hpp"
#include "util/status.hpp"

namespace vorn {

// Ok once the receiver has taken every byte and closed its end cleanly after ours:
// over TCP that is the most the stream can confirm (the receiver read them all);
// over TLS the close is its authenticated close_notify.
Status send_syslog_events(const SyslogSettings& settings, const std::vector<OutboxRecord>& records);

}  // namespace vorn
