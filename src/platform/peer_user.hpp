// Whether a loopback connection comes from a process of the user running this
// program. Any local user can reach 127.0.0.1; only the operator's own processes may
// drive the server. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/socket_handle.hpp"

namespace vorn::platform {

// Addresses as the HTTP library gives them ("127.0.0.1", "::1", "::ffff:127.0.0.1").
struct ConnectionEnds {
  std::string client_address;
  std::uint16_t client_port = 0;
  std::string server_address;
  std::uint16_t server_port = 0;
};

// True when the client's socket belongs to this process's effective user. False when
// it belongs to another user, cannot be found (the client already went away) or the
// kernel cannot be asked.
bool is_connection_from_same_user(const ConnectionEnds& connection);

// Both ends of an accepted connection's socket; nothing when the client already left.
std::optional<ConnectionEnds> connection_ends_of(SocketHandle socket_handle);

// Who owns the client's socket, as far as the kernel could be asked.
struct ConnectionOwner {
  std::optional<std::uint32_t> user;  // the owner, when found
  // The kernel could not be asked (no descriptor left for the question, say): this
  // says nothing about the client, unlike a socket that is not found (it went away).
  bool is_unknown = false;
};
ConnectionOwner connection_owner(const ConnectionEnds& connection);

// The effective user id of this process.
std::uint32_t this_user();

}  // namespace vorn::platform
