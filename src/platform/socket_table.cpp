// /proc/net/tcp{,6} lines: "sl local rem st tx:rx tr:when retr uid timeout inode ...",
// with addresses as hex words and ports as 4 hex digits.
#include "platform/socket_table.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <bit>
#include <charconv>
#include <cstring>
#include <string>

namespace vorn::platform {
namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t end = line.find_first_of(" \t", at);
    if (at < line.size()) fields.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return fields;
}

// The next line of `text`, taken off its front.
std::string_view take_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

bool parse_decimal(std::string_view text, std::uint32_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

template <typename Number>
bool parse_hex(std::string_view text, Number& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return error == std::errc() && end == text.data() + text.size();
}

// A word printed in host order ("%08X" of the raw 32-bit value) back to its bytes.
bool parse_word(std::string_view hex, std::uint8_t* bytes) {
  std::uint32_t value = 0;
  if (hex.size() != 8 || !parse_hex(hex, value)) return false;
  std::memcpy(bytes, &value, 4);
  return true;
}

std::optional<SocketEndpoint> parse_endpoint(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view hex = text.substr(0, colon);
  SocketEndpoint endpoint;
  if (text.size() - colon - 1 != 4 || !parse_hex(text.substr(colon + 1), endpoint.port)) return std::nullopt;
  if (hex.size() == 8) {
    endpoint.address[10] = 0xFF;
    endpoint.address[11] = 0xFF;
    if (!parse_word(hex, &endpoint.address[12])) return std::nullopt;
  } else if (hex.size() == 32) {
    for (int word = 0; word < 4; ++word) {
      if (!parse_word(hex.substr(word * 8, 8), &endpoint.address[word * 4])) return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return endpoint;
}

}  // namespace

std::vector<SocketRecord> parse_socket_table(std::string_view text) {
  std::vector<SocketRecord> records;
  while (!text.empty()) {
    const std::vector<std::string_view> fields = fields_of(take_line(text));
    if (fields.size() < 8 || !fields[0].ends_with(':')) continue;
    const std::optional<SocketEndpoint> local = parse_endpoint(fields[1]);
    const std::optional<SocketEndpoint> remote = parse_endpoint(fields[2]);
    std::uint32_t uid = 0;
    if (!local || !remote || !parse_decimal(fields[7], uid)) continue;
    records.push_back({*local, *remote, uid});
  }
  return records;
}

std::optional<SocketAddress> parse_address_text(std::string_view text) {
  const std::string copy(text);
  SocketAddress address{};
  in_addr v4{};
  if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    address[10] = 0xFF;
    address[11] = 0xFF;
    std::memcpy(&address[12], &v4, 4);
    return address;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
    std::memcpy(address.data(), &v6, 16);
    return address;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> socket_owner(const std::vector<SocketRecord>& records, const SocketEndpoint& local,
                                          const SocketEndpoint& remote) {
  for (const SocketRecord& record : records) {
    if (record.local == local && record.remote == remote) return record.uid;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> effective_uid_of_status(std::string_view status) {
  while (!status.empty()) {
    const std::string_view line = take_line(status);
    if (!line.starts_with("Uid:")) continue;
    const std::vector<std::string_view> fields = fields_of(line);
    std::uint32_t uid = 0;
    if (fields.size() < 3 || !parse_decimal(fields[2], uid)) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

}  // namespace vorn::platform
