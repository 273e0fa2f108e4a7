// Connection sockets on Linux: poll, recv, send, getpeername/getsockname.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/connection_socket.hpp"

namespace vorn::platform {
namespace {

bool wait_for(int socket_handle, short events, std::chrono::milliseconds timeout) {
  pollfd entry{socket_handle, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, static_cast<int>(timeout.count()));
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

SocketEnd end_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  SocketEnd end;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr) end.address = text;
    end.port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) != nullptr) end.address = text;
    end.port = ntohs(v6.sin6_port);
  }
  return end;
}

}  // namespace

bool wait_for_socket_input(int socket_handle, std::chrono::milliseconds timeout) {
  return wait_for(socket_handle, POLLIN, timeout);
}

bool wait_for_socket_output(int socket_handle, std::chrono::milliseconds timeout) {
  return wait_for(socket_handle, POLLOUT, timeout);
}

long receive_from_socket(int socket_handle, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = recv(socket_handle, buffer, size, 0);
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

long send_to_socket(int socket_handle, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = send(socket_handle, data, size, MSG_NOSIGNAL);
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

SocketEnd socket_peer_end(int socket_handle) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(socket_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return end_text(address);
}

SocketEnd socket_local_end(int socket_handle) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return end_text(address);
}

void shutdown_and_close_socket(int socket_handle) {
  shutdown(socket_handle, SHUT_RDWR);
  close(socket_handle);
}

}  // namespace vorn::platform
