// getaddrinfo, a non-blocking connect waited for with poll, and the clean ending.
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/tcp_client.hpp"

namespace vorn::platform {
namespace {

std::string peer_text(const std::string& host, std::uint16_t port) { return host + " port " + std::to_string(port); }

// The connect of one address; the socket on success.
int connect_one(const addrinfo& address, Deadline deadline) {
  const int handle = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                              address.ai_protocol);
  if (handle < 0) return -1;
  if (::connect(handle, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    ::close(handle);
    return -1;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (!wait_until_writable(handle, deadline) || ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
      error != 0) {
    ::close(handle);
    errno = error != 0 ? error : ETIMEDOUT;
    return -1;
  }
  return handle;
}

}  // namespace

Result<int> connect_tcp(const std::string& host, std::uint16_t port, Deadline deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failed != 0) {
    return Status::io_error("cannot resolve " + host + ": " + ::gai_strerror(failed));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  int last_error = ECONNREFUSED;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int handle = connect_one(*address, deadline);
    if (handle >= 0) return handle;
    last_error = errno;
  }
  return Status::io_error("cannot connect to " + peer_text(host, port) + ": " + std::strerror(last_error));
}

Status send_all(int socket_handle, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const std::ptrdiff_t sent = send_before(socket_handle, bytes.data(), bytes.size(), deadline);
    if (sent <= 0) return Status::io_error(std::string("send failed: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return Status::ok();
}

Status shut_down_and_wait_for_peer(int socket_handle, Deadline deadline) {
  if (::shutdown(socket_handle, SHUT_WR) != 0) {
    return Status::io_error(std::string("shutdown failed: ") + std::strerror(errno));
  }
  char buffer[512];
  for (;;) {
    const std::ptrdiff_t got = receive_before(socket_handle, buffer, sizeof buffer, deadline);
    if (got == 0) return Status::ok();
    if (got < 0) return Status::io_error("the receiver did not close the connection cleanly");
  }
}

void close_socket(int socket_handle) { ::close(socket_handle); }

}  // namespace vorn::platform
