// One accepted TCP connection as the control server's own connection loop needs it:
// waiting with a timeout, reading, writing, and the two ends' addresses. Bodies in
// linux/connection_socket_linux.cpp. Any thread; a socket is used by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vorn::platform {

// Whether input (or the peer's close) arrives within the timeout.
bool wait_for_socket_input(int socket_handle, std::chrono::milliseconds timeout);
// Whether the socket can take output within the timeout.
bool wait_for_socket_output(int socket_handle, std::chrono::milliseconds timeout);

// recv and send with interrupted calls retried; send never raises SIGPIPE.
// The count of bytes moved, 0 when the peer closed (receive only), -1 on failure.
long receive_from_socket(int socket_handle, char* buffer, std::size_t size);
long send_to_socket(int socket_handle, const char* data, std::size_t size);

struct SocketEnd {
  std::string address;  // numeric: "127.0.0.1", "::1"; empty when unknown
  int port = 0;
};
SocketEnd socket_peer_end(int socket_handle);
SocketEnd socket_local_end(int socket_handle);

// Ends both directions and releases the handle.
void shutdown_and_close_socket(int socket_handle);

}  // namespace vorn::platform
