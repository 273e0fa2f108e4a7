// The client of a loopback connection is a socket of this machine, and the kernel
// knows its owner. The kernel's socket-diagnostics netlink answers for that one
// socket directly; the text tables under /proc/net, which grow with every socket
// on the machine (TIME_WAIT ones included), are the fallback when it cannot.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/socket_table.hpp"
#include "platform/peer_user.hpp"
#include "platform/platform.hpp"

namespace vorn::platform {
namespace {

bool is_v4_mapped(const SocketAddress& address) {
  static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(address.data(), kPrefix, sizeof kPrefix) == 0;
}

void put_address(const SocketAddress& address, bool as_v4, __be32 (&out)[4]) {
  if (as_v4) {
    std::memcpy(&out[0], &address[12], 4);
  } else {
    std::memcpy(out, address.data(), 16);
  }
}

// Closes the netlink socket on every path.
struct NetlinkSocket {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  ~NetlinkSocket() {
    if (fd >= 0) ::close(fd);
  }
};

// The owner of the TCP socket whose local end is `local` and remote end `remote`,
// asked of the kernel by its exact address pair.
ConnectionOwner diag_owner(const SocketEndpoint& local, const SocketEndpoint& remote) {
  constexpr ConnectionOwner kUnknown{std::nullopt, true};
  NetlinkSocket socket;
  if (socket.fd < 0) return kUnknown;
  const timeval timeout{1, 0};
  ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  const bool as_v4 = is_v4_mapped(local.address) && is_v4_mapped(remote.address);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = 1;
  message.request.sdiag_family = as_v4 ? AF_INET : AF_INET6;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  message.request.id.idiag_sport = htons(local.port);
  message.request.id.idiag_dport = htons(remote.port);
  put_address(local.address, as_v4, message.request.id.idiag_src);
  put_address(remote.address, as_v4, message.request.id.idiag_dst);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(socket.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message)) {
    return kUnknown;
  }
  alignas(nlmsghdr) char reply[8192];
  const ssize_t got = ::recv(socket.fd, reply, sizeof reply, 0);
  if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return kUnknown;
  const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
  if (!NLMSG_OK(header, static_cast<unsigned>(got)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return {};  // an error reply: not found, or no diagnostics for this family
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  // The kernel matched the address pair; check it anyway before trusting the owner.
  if (ntohs(found->id.idiag_sport) != local.port || ntohs(found->id.idiag_dport) != remote.port) return {};
  return {found->idiag_uid, false};
}

ConnectionOwner table_owner(const SocketEndpoint& local, const SocketEndpoint& remote) {
  ConnectionOwner owner;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const Result<std::string> text = read_whole_file(table);
    if (!text.is_ok()) {
      owner.is_unknown = true;
      continue;
    }
    if (const auto user = socket_owner(parse_socket_table(text.value()), local, remote)) return {user, false};
  }
  return owner;
}

// "127.0.0.1" or "::1" and the port of one end of a socket.
std::optional<std::pair<std::string, std::uint16_t>> end_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) return std::nullopt;
    return std::pair{std::string(text), ntohs(v4.sin_port)};
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return std::nullopt;
    return std::pair{std::string(text), ntohs(v6.sin6_port)};
  }
  return std::nullopt;
}

}  // namespace

ConnectionOwner connection_owner(const ConnectionEnds& connection) {
  const std::optional<SocketAddress> client = parse_address_text(connection.client_address);
  const std::optional<SocketAddress> server = parse_address_text(connection.server_address);
  if (!client || !server) return {};
  const SocketEndpoint client_end{*client, connection.client_port};
  const SocketEndpoint server_end{*server, connection.server_port};
  const ConnectionOwner asked = diag_owner(client_end, server_end);
  if (asked.user) return asked;
  const ConnectionOwner listed = table_owner(client_end, server_end);
  if (listed.user) return listed;
  return {std::nullopt, asked.is_unknown || listed.is_unknown};
}

bool is_connection_from_same_user(const ConnectionEnds& connection) {
  const std::optional<std::uint32_t> owner = connection_owner(connection).user;
  return owner && *owner == this_user();
}

std::optional<ConnectionEnds> connection_ends_of(SocketHandle socket_handle) {
  sockaddr_storage peer{};
  sockaddr_storage local{};
  socklen_t peer_size = sizeof peer;
  socklen_t local_size = sizeof local;
  if (::getpeername(socket_handle, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
      ::getsockname(socket_handle, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
    return std::nullopt;
  }
  const auto client = end_text(peer);
  const auto server = end_text(local);
  if (!client || !server) return std::nullopt;
  return ConnectionEnds{client->first, client->second, server->first, server->second};
}

std::uint32_t this_user() { return ::geteuid(); }

}  // namespace vorn::platform
