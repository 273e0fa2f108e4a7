// Winsock: getaddrinfo, a non-blocking connect waited for with WSAPoll, and the clean
// ending. A SOCKET travels as an int here: Windows keeps socket values within 32 bits,
// and INVALID_SOCKET reads as -1.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <mutex>

#include "platform/tcp_client.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {
namespace {

std::string peer_text(const std::string& host, std::uint16_t port) { return host + " port " + std::to_string(port); }

// Winsock counts its users; the first connect may come before anything else started it.
void start_winsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// The connect of one address; the socket on success, else INVALID_SOCKET with the
// reason in `error`.
SOCKET connect_one(const addrinfoW& address, Deadline deadline, int& error) {
  const SOCKET handle = ::WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) {
    error = WSAGetLastError();
    return INVALID_SOCKET;
  }
  u_long non_blocking = 1;
  ::ioctlsocket(handle, FIONBIO, &non_blocking);
  if (::connect(handle, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    error = WSAGetLastError();
    ::closesocket(handle);
    return INVALID_SOCKET;
  }
  // A refused connect shows as POLLERR/POLLHUP, which wait_until_writable takes as ready;
  // SO_ERROR tells the two apart.
  int failure = 0;
  int length = sizeof failure;
  if (!wait_until_writable(static_cast<SocketHandle>(handle), deadline)) {
    failure = WSAETIMEDOUT;
  } else if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &length) != 0) {
    failure = WSAGetLastError();
  }
  if (failure != 0) {
    error = failure;
    ::closesocket(handle);
    return INVALID_SOCKET;
  }
  return handle;
}

}  // namespace

Result<int> connect_tcp(const std::string& host, std::uint16_t port, Deadline deadline) {
  start_winsock();
  addrinfoW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfoW* found = nullptr;
  const std::wstring service = std::to_wstring(port);
  if (::GetAddrInfoW(wide_text(host).c_str(), service.c_str(), &hints, &found) != 0) {
    return Status::io_error("cannot resolve " + host + ": " + windows_error_text(WSAGetLastError()));
  }
  std::unique_ptr<addrinfoW, decltype(&::FreeAddrInfoW)> addresses(found, ::FreeAddrInfoW);
  int last_error = WSAECONNREFUSED;
  for (const addrinfoW* address = found; address != nullptr; address = address->ai_next) {
    const SOCKET handle = connect_one(*address, deadline, last_error);
    if (handle != INVALID_SOCKET) return static_cast<int>(handle);
  }
  return Status::io_error("cannot connect to " + peer_text(host, port) + ": " + windows_error_text(last_error));
}

Status send_all(int socket_handle, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const std::ptrdiff_t sent = send_before(socket_handle, bytes.data(), bytes.size(), deadline);
    if (sent <= 0) {
      const bool late = std::chrono::steady_clock::now() >= deadline;
      return Status::io_error("send failed: " + (late ? std::string("the deadline passed")
                                                      : windows_error_text(WSAGetLastError())));
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return Status::ok();
}

Status shut_down_and_wait_for_peer(int socket_handle, Deadline deadline) {
  if (::shutdown(static_cast<SOCKET>(socket_handle), SD_SEND) != 0) {
    return Status::io_error("shutdown failed: " + windows_error_text(WSAGetLastError()));
  }
  char buffer[512];
  for (;;) {
    const std::ptrdiff_t got = receive_before(socket_handle, buffer, sizeof buffer, deadline);
    if (got == 0) return Status::ok();
    if (got < 0) return Status::io_error("the receiver did not close the connection cleanly");
  }
}

void close_socket(int socket_handle) { ::closesocket(static_cast<SOCKET>(socket_handle)); }

}  // namespace vorn::platform
