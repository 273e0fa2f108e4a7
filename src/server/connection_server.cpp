// The connection loop: keep-alive, pipelining, the request-line repair, and closing
// after a reply that says "Connection: close" (its request's body may be unread).
#include "server/connection_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/connection_socket.hpp"

namespace vorn {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kReadChunk = 16 * 1024;
// A request line longer than this is left to the library, which refuses it.
constexpr std::size_t kLongestRepairedLine = 16 * 1024;
// How often a connection waiting for its next request looks whether the server stops.
constexpr milliseconds kStopCheckInterval{100};

milliseconds to_milliseconds(time_t seconds, time_t microseconds) {
  return milliseconds(seconds * 1000 + microseconds / 1000);
}

bool says_connection_close(std::string_view head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("\r\nconnection: close\r\n") != std::string::npos;
}

// A stream over one connection for all of its requests: bytes read past the end of
// one request stay in the buffer for the next.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(socket_t socket, milliseconds read_timeout, milliseconds write_timeout)
      : socket_(socket), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  bool has_buffered_input() const { return offset_ < buffer_.size(); }

  // Called before each request: nothing written for it yet.
  void start_request() {
    is_reply_head_next_ = true;
    reply_closes_ = false;
  }
  bool reply_closes_connection() const { return reply_closes_; }

  // Makes sure the next request line is whole in the buffer and repairs it; returns
  // the original target when it was rewritten.
  std::optional<std::string> repair_request_line() {
    std::size_t end;
    while ((end = buffer_.find('\n', offset_)) == std::string::npos) {
      if (buffer_.size() - offset_ > kLongestRepairedLine || !fill()) return std::nullopt;
    }
    const std::string line = buffer_.substr(offset_, end - offset_);
    std::optional<RewrittenRequestLine> rewritten = with_one_query_mark(line);
    if (!rewritten) return std::nullopt;
    buffer_.replace(offset_, end - offset_, rewritten->line);
    return std::move(rewritten->original_target);
  }

  bool is_readable() const override {
    return has_buffered_input() || platform::wait_for_socket_input(socket_, read_timeout_);
  }
  bool is_writable() const override { return platform::wait_for_socket_output(socket_, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!has_buffered_input() && !fill()) return eof_ ? 0 : -1;
    const std::size_t count = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (is_reply_head_next_) {
      // The library writes the status line and all headers in one piece first.
      is_reply_head_next_ = false;
      reply_closes_ = says_connection_close(std::string_view(ptr, size));
    }
    if (!is_writable()) return -1;
    return platform::send_to_socket(socket_, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    const platform::SocketEnd end = platform::socket_peer_end(socket_);
    ip = end.address;
    port = end.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    const platform::SocketEnd end = platform::socket_local_end(socket_);
    ip = end.address;
    port = end.port;
  }
  socket_t socket() const override { return socket_; }

 private:
  // Appends what the socket has; false at end of input, on timeout or failure.
  bool fill() {
    if (offset_ == buffer_.size()) {
      buffer_.clear();
      offset_ = 0;
    }
    if (!platform::wait_for_socket_input(socket_, read_timeout_)) return false;
    char chunk[kReadChunk];
    const long count = platform::receive_from_socket(socket_, chunk, sizeof chunk);
    if (count <= 0) {
      eof_ = count == 0;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(count));
    return true;
  }

  socket_t socket_;
  milliseconds read_timeout_;
  milliseconds write_timeout_;
  std::string buffer_;
  std::size_t offset_ = 0;
  bool eof_ = false;
  bool is_reply_head_next_ = true;
  bool reply_closes_ = false;
};

}  // namespace

std::optional<RewrittenRequestLine> with_one_query_mark(const std::string& line) {
  const std::size_t target_start = line.find(' ');
  if (target_start == std::string::npos) return std::nullopt;
  const std::size_t target_end = line.find(' ', target_start + 1);
  if (target_end == std::string::npos) return std::nullopt;
  const std::string target = line.substr(target_start + 1, target_end - target_start - 1);
  const std::size_t first_mark = target.find('?');
  if (first_mark == std::string::npos || target.find('?', first_mark + 1) == std::string::npos) return std::nullopt;
  std::string repaired = target.substr(0, first_mark + 1);
  for (std::size_t i = first_mark + 1; i < target.size(); ++i) {
    if (target[i] == '?') {
      repaired += "%3F";
    } else {
      repaired += target[i];
    }
  }
  return RewrittenRequestLine{line.substr(0, target_start + 1) + repaired + line.substr(target_end), target};
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, to_milliseconds(read_timeout_sec_, read_timeout_usec_),
                          to_milliseconds(write_timeout_sec_, write_timeout_usec_));
  const milliseconds keep_alive(keep_alive_timeout_sec_ * 1000);
  bool is_ok = false;
  for (std::size_t remaining = keep_alive_max_count_; remaining > 0; --remaining) {
    // Between requests: a pipelined one is already buffered; otherwise wait for the
    // keep-alive timeout, giving up early when the server stops.
    bool has_request = stream.has_buffered_input();
    for (milliseconds waited{0}; !has_request && waited < keep_alive && is_running(); waited += kStopCheckInterval) {
      has_request = platform::wait_for_socket_input(sock, std::min(kStopCheckInterval, keep_alive - waited));
    }
    if (!has_request) break;
    stream.start_request();
    const std::optional<std::string> original_target = stream.repair_request_line();
    bool connection_closed = false;
    is_ok = process_request(stream, remaining == 1, connection_closed, [&original_target](httplib::Request& request) {
      if (original_target) request.target = *original_target;
    });
    if (!is_ok || connection_closed || stream.reply_closes_connection()) break;
  }
  platform::shutdown_and_close_socket(sock);
  return is_ok;
}

}  // namespace vorn
