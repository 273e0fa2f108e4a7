// Who is on the other end of a loopback connection, on Windows: the TCP table names
// the process that owns the client's socket (GetExtendedTcpTable), and that process's
// token names its user, numbered as every SID is (user_number_of in windows_support).
// Under Wine a Linux client's socket is judged by the host kernel's tables, as the
// Linux build judges it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/peer_user.hpp"
#include "platform/platform.hpp"
#include "platform/socket_table.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {

std::optional<std::uint32_t> user_of_process(DWORD process_id) {
  if (process_id == GetCurrentProcessId()) return this_user();
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) return std::nullopt;
  std::vector<unsigned char> theirs = token_user_of(process);
  CloseHandle(process);
  PSID sid = sid_of(theirs);
  if (sid == nullptr || this_process_sid() == nullptr) return std::nullopt;
  return user_number_of(sid);
}

bool parse_ipv4(const std::string& text, in_addr& out) {
  std::string plain = text.starts_with("::ffff:") ? text.substr(7) : text;
  return inet_pton(AF_INET, plain.c_str(), &out) == 1;
}

// The process that owns the socket whose local end is the client's and whose remote
// end is the server's; nothing when no such row (or the table cannot be read).
std::optional<DWORD> owning_process(const ConnectionEnds& connection, bool& unknown) {
  in_addr client4{};
  in_addr server4{};
  if (parse_ipv4(connection.client_address, client4) && parse_ipv4(connection.server_address, server4)) {
    ULONG size = 0;
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    std::vector<unsigned char> buffer(size + 4096);
    size = static_cast<ULONG>(buffer.size());
    if (GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) != NO_ERROR) {
      unknown = true;
      return std::nullopt;
    }
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      if (row.dwLocalAddr == client4.s_addr && ntohs(static_cast<u_short>(row.dwLocalPort)) == connection.client_port &&
          row.dwRemoteAddr == server4.s_addr &&
          ntohs(static_cast<u_short>(row.dwRemotePort)) == connection.server_port) {
        return row.dwOwningPid;
      }
    }
    return std::nullopt;
  }
  in6_addr client6{};
  in6_addr server6{};
  if (inet_pton(AF_INET6, connection.client_address.c_str(), &client6) != 1 ||
      inet_pton(AF_INET6, connection.server_address.c_str(), &server6) != 1) {
    return std::nullopt;
  }
  ULONG size = 0;
  GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  std::vector<unsigned char> buffer(size + 4096);
  size = static_cast<ULONG>(buffer.size());
  if (GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) != NO_ERROR) {
    unknown = true;
    return std::nullopt;
  }
  const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
    if (std::memcmp(row.ucLocalAddr, &client6, 16) == 0 &&
        ntohs(static_cast<u_short>(row.dwLocalPort)) == connection.client_port &&
        std::memcmp(row.ucRemoteAddr, &server6, 16) == 0 &&
        ntohs(static_cast<u_short>(row.dwRemotePort)) == connection.server_port) {
      return row.dwOwningPid;
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::uint16_t>> end_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) return std::nullopt;
    return std::pair<std::string, std::uint16_t>(text, ntohs(v4.sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return std::nullopt;
    return std::pair<std::string, std::uint16_t>(text, ntohs(v6.sin6_port));
  }
  return std::nullopt;
}

// Under Wine a Linux program's socket is no Windows process's: the host kernel's tables
// name its Linux user, who is ours when it is the user Wine runs as. Every Wine process
// and the wineserver (which opens the file, so "self" may be it) run as that one user.
ConnectionOwner host_owner(const ConnectionEnds& connection) {
  const std::optional<SocketAddress> client = parse_address_text(connection.client_address);
  const std::optional<SocketAddress> server = parse_address_text(connection.server_address);
  if (!client || !server) return {};
  // The user Wine runs as does not change: once known, it is not asked again.
  static std::atomic<std::int64_t> known{-1};
  std::optional<std::uint32_t> own;
  if (const std::int64_t cached = known.load(); cached >= 0) {
    own = static_cast<std::uint32_t>(cached);
  } else if (const Result<std::string> status = read_whole_file(L"\\\\?\\unix\\proc\\self\\status"); status.is_ok()) {
    own = effective_uid_of_status(status.value());
    if (own) known.store(*own);
  }
  if (!own) return {std::nullopt, true};
  const SocketEndpoint client_end{*client, connection.client_port};
  const SocketEndpoint server_end{*server, connection.server_port};
  ConnectionOwner owner;
  for (const wchar_t* table : {L"\\\\?\\unix\\proc\\net\\tcp", L"\\\\?\\unix\\proc\\net\\tcp6"}) {
    const Result<std::string> text = read_whole_file(table);
    if (!text.is_ok()) {
      owner.is_unknown = true;
      continue;
    }
    if (const std::optional<std::uint32_t> uid = socket_owner(parse_socket_table(text.value()), client_end, server_end)) {
      return {*uid == *own ? this_user() : kNoUserNumber, false};
    }
  }
  return owner;
}

}  // namespace

ConnectionOwner connection_owner(const ConnectionEnds& connection) {
  bool unknown = false;
  const std::optional<DWORD> process = owning_process(connection, unknown);
  const std::optional<std::uint32_t> user = process ? user_of_process(*process) : std::nullopt;
  if (user) return {user, false};
  if (runs_under_wine()) return host_owner(connection);
  if (!process) return {std::nullopt, unknown};
  // A process found but not opened (another user's, without the right to look) is
  // not ours.
  return {kNoUserNumber, false};
}

bool is_connection_from_same_user(const ConnectionEnds& connection) {
  const std::optional<std::uint32_t> owner = connection_owner(connection).user;
  return owner && *owner == this_user();
}

std::optional<ConnectionEnds> connection_ends_of(SocketHandle socket_handle) {
  sockaddr_storage peer{};
  sockaddr_storage local{};
  int peer_size = sizeof peer;
  int local_size = sizeof local;
  const SOCKET socket = static_cast<SOCKET>(socket_handle);
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
    return std::nullopt;
  }
  const auto client = end_text(peer);
  const auto server = end_text(local);
  if (!client || !server) return std::nullopt;
  return ConnectionEnds{client->first, client->second, server->first, server->second};
}

std::uint32_t this_user() {
  PSID mine = this_process_sid();
  return mine == nullptr ? kNoUserNumber : relative_id_of(mine);
}

}  // namespace vorn::platform
