#include "platform/socket_table.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/peer_user.hpp"
#include "platform/platform.hpp"

namespace vorn::platform {
namespace {

// As a little-endian machine prints them: a listener on 127.0.0.1:8899, a client of
// uid 1000 on port 54321 and the server's end of that connection; a malformed line.
constexpr std::string_view kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:22C3 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0\n"
    "   1: 0100007F:D431 0100007F:22C3 01 00000000:00000000 00:00000000 00000000  1000        0 2 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:22C3 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1001        0 3 1 0 20 4 30 10 -1\n"
    "   3: 0100007G:22C3 0100007F:D431 01 00000000:00000000 00:00000000 00000000  7 0 4\n";

// ::1 port 40000 → ::1 port 8899 (uid 1002), and a mapped IPv4 client (uid 1003).
constexpr std::string_view kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:9C40 00000000000000000000000001000000:22C3 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 5 1 0 20 4 30 10 -1\n"
    "   1: 0000000000000000FFFF00000100007F:9C41 0000000000000000FFFF00000100007F:22C3 01 00000000:00000000 "
    "00:00000000 00000000  1003        0 6 1 0 20 4 30 10 -1\n";

SocketEndpoint endpoint(std::string_view address, std::uint16_t port) {
  return SocketEndpoint{parse_address_text(address).value(), port};
}

TEST(SocketTable, FindsTheOwnerByTheAddressPair) {
  const std::vector<SocketRecord> v4 = parse_socket_table(kTcp);
  ASSERT_EQ(v4.size(), 3u);
  const std::vector<SocketRecord> v6 = parse_socket_table(kTcp6);
  ASSERT_EQ(v6.size(), 2u);
  struct Case {
    const std::vector<SocketRecord>* table;
    std::string_view local;
    std::uint16_t local_port;
    std::string_view remote;
    std::uint16_t remote_port;
    std::optional<std::uint32_t> owner;
  } cases[] = {
      {&v4, "127.0.0.1", 54321, "127.0.0.1", 8899, 1000},
      {&v4, "127.0.0.1", 8899, "127.0.0.1", 54321, 1001},  // the other end is another socket
      {&v4, "127.0.0.1", 54322, "127.0.0.1", 8899, std::nullopt},
      {&v4, "127.0.0.2", 54321, "127.0.0.1", 8899, std::nullopt},
      {&v6, "::1", 40000, "::1", 8899, 1002},
      {&v6, "::ffff:127.0.0.1", 40001, "127.0.0.1", 8899, 1003},
      {&v6, "127.0.0.1", 40001, "::ffff:127.0.0.1", 8899, 1003},
      {&v6, "::1", 40001, "::1", 8899, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(socket_owner(*c.table, endpoint(c.local, c.local_port), endpoint(c.remote, c.remote_port)), c.owner)
        << c.local << ":" << c.local_port << " -> " << c.remote << ":" << c.remote_port;
  }
}

TEST(SocketTable, RefusesWhatIsNotAnAddress) {
  for (std::string_view text : {"", "localhost", "127.0.0.1:80", "1.2.3", "::g"}) {
    EXPECT_FALSE(parse_address_text(text).has_value()) << text;
  }
  EXPECT_TRUE(parse_socket_table("garbage\n\n  0: 1:2 3:4 01 x x x 5\n").empty());
}

// The effective id is the second of the Uid line's four; anything else is no answer.
TEST(SocketTable, ReadsTheEffectiveUidOfAProcessStatus) {
  EXPECT_EQ(effective_uid_of_status("Name:\tcurl\nUid:\t1000\t1001\t1000\t1000\nGid:\t5\t5\t5\t5\n"), 1001u);
  for (std::string_view status : {"Name:\tx\n", "Uid:\t1000\n", "Uid:\t1000\t10x1\t1\t1\n", "Uid:\t1\t-1\t1\t1\n", ""}) {
    EXPECT_FALSE(effective_uid_of_status(status).has_value()) << status;
  }
  const Result<std::string> own = read_whole_file("/proc/self/status");
  ASSERT_TRUE(own.is_ok());
  EXPECT_EQ(effective_uid_of_status(own.value()), ::geteuid());
}

// A real loopback connection made by this process is ours, over IPv4 and IPv6; a
// port pair nobody uses is not.
TEST(SocketTable, LiveConnectionOfThisUser) {
  for (const int family : {AF_INET, AF_INET6}) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    }
    const int listener = ::socket(family, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      ::close(listener);
      ASSERT_EQ(family, AF_INET6) << "IPv4 loopback must be there";
      continue;  // no IPv6 loopback in this network namespace
    }
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = ::socket(family, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
    sockaddr_storage client_address{};
    socklen_t client_length = sizeof client_address;
    ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&client_address), &client_length), 0);
    const auto port_of = [](const sockaddr_storage& a) {
      return ntohs(a.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(a).sin_port
                                          : reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    };
    const std::string host = family == AF_INET ? "127.0.0.1" : "::1";

    ConnectionEnds ends{host, port_of(client_address), host, port_of(address)};
    EXPECT_TRUE(is_connection_from_same_user(ends)) << host;
    ends.client_port = static_cast<std::uint16_t>(ends.client_port + 1);
    EXPECT_FALSE(is_connection_from_same_user(ends)) << host;
    ::close(client);
    ::close(listener);
  }
}

}  // namespace
}  // namespace vorn::platform
