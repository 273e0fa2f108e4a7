// TLS for the syslog receiver (OpenSSL over the connected non-blocking socket): the
// server's certificate checked against the CA file (else the system's store) and the
// configured host name. The sender's thread only.
#pragma once

#include <string>

#include "central/central_settings.hpp"
#include "platform/connection_io.hpp"
#include "util/status.hpp"

namespace vorn {

// Handshake, every byte of `bytes`, then close_notify and the peer's close. Ok only when
// all of that finished before the deadline.
Status send_over_tls(int socket_handle, const SyslogSettings& settings, const std::string& bytes,
                     platform::Deadline deadline);

}  // namespace vorn
