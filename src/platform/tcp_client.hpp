// Outgoing TCP connections, for the central record's syslog receiver: connect with a
// deadline, and end a stream so that the sender knows the peer read all of it. The
// sends themselves are connection_io.hpp's send_before. One thread per socket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/connection_io.hpp"
#include "util/status.hpp"

namespace vorn::platform {

// A connected socket to `host` (a name or an address) on `port`, trying each address
// the resolver gives until one answers before the deadline.
Result<int> connect_tcp(const std::string& host, std::uint16_t port, Deadline deadline);

// Every byte, or a failure naming the peer's refusal or the deadline.
Status send_all(int socket_handle, std::string_view bytes, Deadline deadline);

// Ends our direction (FIN) and waits for the peer to end its own: the closest plain
// TCP comes to a confirmation that the peer read everything sent. Ok only when the
// peer closed cleanly before the deadline (no reset).
Status shut_down_and_wait_for_peer(int socket_handle, Deadline deadline);

void close_socket(int socket_handle);

}  // namespace vorn::platform
