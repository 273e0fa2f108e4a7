// The Winsock TCP client against a plain listener in this process: every byte arrives
// and the clean ending is seen; a refused port and a peer that never closes fail.
#include "platform/tcp_client.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace vorn::platform {
namespace {

using namespace std::chrono_literals;

Deadline in(std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

// A listening socket on 127.0.0.1 at a port of the system's choosing.
struct Listener {
  SOCKET socket = INVALID_SOCKET;
  std::uint16_t port = 0;
  Listener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(socket, 4) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  ~Listener() {
    if (socket != INVALID_SOCKET) ::closesocket(socket);
  }
};

TEST(TcpClientWindows, EveryByteArrivesAndThePeersCloseIsSeen) {
  Listener listener;
  ASSERT_NE(listener.port, 0);
  std::string received;
  std::thread peer([&] {
    const SOCKET accepted = ::accept(listener.socket, nullptr, nullptr);
    char buffer[4096];
    for (int got; (got = ::recv(accepted, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, got);
    ::closesocket(accepted);  // after our FIN: a clean close, no reset
  });
  std::string sent(300000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);

  auto connected = connect_tcp("127.0.0.1", listener.port, in(5s));
  ASSERT_TRUE(connected.is_ok()) << connected.status().message();
  EXPECT_TRUE(send_all(connected.value(), sent, in(10s)).is_ok());
  const Status ended = shut_down_and_wait_for_peer(connected.value(), in(10s));
  close_socket(connected.value());
  peer.join();
  EXPECT_TRUE(ended.is_ok()) << ended.message();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

TEST(TcpClientWindows, ARefusedPortAndAPeerThatNeverClosesFail) {
  std::uint16_t closed_port = 0;
  {
    Listener gone;
    closed_port = gone.port;
  }
  ASSERT_NE(closed_port, 0);
  auto refused = connect_tcp("127.0.0.1", closed_port, in(5s));
  ASSERT_FALSE(refused.is_ok());
  EXPECT_NE(refused.status().message().find("cannot connect to 127.0.0.1 port " + std::to_string(closed_port)),
            std::string::npos)
      << refused.status().message();
  EXPECT_FALSE(connect_tcp("no-such-host.invalid", 514, in(5s)).is_ok());

  // Accepted and read, but never closed by the peer: the deadline ends the wait.
  Listener listener;
  ASSERT_NE(listener.port, 0);
  auto connected = connect_tcp("127.0.0.1", listener.port, in(5s));
  ASSERT_TRUE(connected.is_ok()) << connected.status().message();
  const SOCKET accepted = ::accept(listener.socket, nullptr, nullptr);
  ASSERT_TRUE(send_all(connected.value(), "one line\n", in(5s)).is_ok());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(shut_down_and_wait_for_peer(connected.value(), in(700ms)).is_ok());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
  close_socket(connected.value());
  ::closesocket(accepted);
}

}  // namespace
}  // namespace vorn::platform
