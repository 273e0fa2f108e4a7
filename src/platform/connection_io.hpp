// Reads and writes on an accepted TCP connection that give up at a deadline rather
// than after a per-call timeout, so a client trickling one byte at a time cannot keep
// a connection thread for longer than the deadline allows. Safe from any thread; one
// thread per socket.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/socket_handle.hpp"

namespace vorn::platform {

using Deadline = std::chrono::steady_clock::time_point;

// Waits until the socket has data (or the client closed it) or the deadline passes.
bool wait_until_readable(SocketHandle socket_handle, Deadline deadline);
bool wait_until_writable(SocketHandle socket_handle, Deadline deadline);

// At most `size` bytes; 0 when the client closed its end; -1 on an error or when the
// deadline passed before any byte arrived.
std::ptrdiff_t receive_before(SocketHandle socket_handle, char* buffer, std::size_t size, Deadline deadline);
// Some of the bytes (at least one), or -1 on an error or at the deadline. Never
// raises SIGPIPE.
std::ptrdiff_t send_before(SocketHandle socket_handle, const char* data, std::size_t size, Deadline deadline);

// Sends our end-of-stream and hands the socket to one background thread that drops
// whatever the client still sends until it closes its end, or for at most `grace`,
// then releases it. Closing at once would answer the client's next bytes with a reset,
// and most clients then fail while still sending their request, never reading the
// reply that is waiting for them. Costs no connection thread.
void close_after_client(SocketHandle socket_handle, std::chrono::milliseconds grace);

// Sends our end-of-stream, then releases the socket.
void close_connection(SocketHandle socket_handle);

// Lets up to `backlog` connections wait for accept (the listening socket's queue).
// Returns 0 on success like listen().
int set_listen_backlog(SocketHandle socket_handle, int backlog);

}  // namespace vorn::platform
