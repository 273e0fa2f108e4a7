// Reading the Linux kernel's TCP socket tables (/proc/net/tcp, /proc/net/tcp6) and a
// process's status: pure text functions, tested on fixtures. The Linux build asks them
// of its own kernel; the Windows build under Wine asks them of the host's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::platform {

// An address in the tables' form: IPv4 as an IPv4-mapped IPv6 address, so both
// tables compare alike. Bytes in network order.
using SocketAddress = std::array<std::uint8_t, 16>;

struct SocketEndpoint {
  SocketAddress address{};
  std::uint16_t port = 0;
  bool operator==(const SocketEndpoint&) const = default;
};

struct SocketRecord {
  SocketEndpoint local;
  SocketEndpoint remote;
  std::uint32_t uid = 0;
};

// The well-formed entries of one table's text (the heading and malformed lines are
// skipped). The tables print each 32-bit word of an address in the host's byte order.
std::vector<SocketRecord> parse_socket_table(std::string_view text);

// "127.0.0.1", "::1", "::ffff:127.0.0.1" → the mapped form; nothing when not an address.
std::optional<SocketAddress> parse_address_text(std::string_view text);

// The owner of the socket whose local end is `local` and remote end `remote`.
std::optional<std::uint32_t> socket_owner(const std::vector<SocketRecord>& records, const SocketEndpoint& local,
                                          const SocketEndpoint& remote);

// The effective user id in a /proc/<pid>/status text ("Uid:\treal\teffective\t...").
std::optional<std::uint32_t> effective_uid_of_status(std::string_view status);

}  // namespace vorn::platform
