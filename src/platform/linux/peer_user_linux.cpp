// The client of a loopback connection is a socket of this machine, listed in the
// kernel's tables with its owner: its local end is our remote end and the other way
// round.
#include <unistd.h>

#include "platform/linux/socket_table.hpp"
#include "platform/peer_user.hpp"
#include "platform/platform.hpp"

namespace vorn::platform {

bool is_connection_from_same_user(const ConnectionEnds& connection) {
  const std::optional<SocketAddress> client = parse_address_text(connection.client_address);
  const std::optional<SocketAddress> server = parse_address_text(connection.server_address);
  if (!client || !server) return false;
  const SocketEndpoint client_end{*client, connection.client_port};
  const SocketEndpoint server_end{*server, connection.server_port};
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const Result<std::string> text = read_whole_file(table);
    if (!text.is_ok()) continue;
    if (const auto owner = socket_owner(parse_socket_table(text.value()), client_end, server_end)) {
      return *owner == ::geteuid();
    }
  }
  return false;
}

}  // namespace vorn::platform
