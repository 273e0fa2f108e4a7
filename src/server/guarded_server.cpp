// Connection screening, the connection's stream (one buffer for all its requests, a
// deadline per request, the request-line repair), the keep-alive loop and the
// on-demand connection threads behind GuardedServer.
#include "server/guarded_server.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/connection_io.hpp"
#include "platform/peer_user.hpp"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
// A request line longer than this is left to the library, which refuses it (414).
constexpr std::size_t kLongestRepairedLine = 16 * 1024;
// How often a connection waiting for its next request looks whether the server stops.
constexpr std::chrono::milliseconds kStopCheckInterval{100};

// Set by the logger, which the library calls after each reply on the connection's
// own thread: a reply that asked to close the connection (its request's body may be
// unread, or the connection has served its last request).
thread_local bool t_reply_closes_connection = false;

std::chrono::milliseconds span_of(time_t seconds, time_t microseconds) {
  return std::chrono::seconds(seconds) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::microseconds(microseconds));
}

// A connection's stream for all of its requests: bytes read past the end of one
// request stay in the buffer for the next. Every read of one request is bounded by
// the request's deadline; every write of one reply by the reply's deadline.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t socket, platform::ConnectionEnds ends, std::chrono::milliseconds request_span,
                 std::chrono::milliseconds reply_span)
      : socket_(socket), ends_(std::move(ends)), request_span_(request_span), reply_span_(reply_span) {}

  void begin_request() {
    read_deadline_ = Clock::now() + request_span_;
    write_deadline_.reset();
  }

  bool has_buffered_input() const { return offset_ < buffer_.size(); }

  // Makes sure the next request line is whole in the buffer and repairs it; returns
  // the original target when it was rewritten. A line that does not arrive in time is
  // left for the library to find missing.
  std::optional<std::string> repair_request_line() {
    std::size_t end;
    while ((end = buffer_.find('\n', offset_)) == std::string::npos) {
      if (buffer_.size() - offset_ > kLongestRepairedLine || fill() <= 0) return std::nullopt;
    }
    std::optional<RewrittenRequestLine> rewritten = with_one_query_mark(buffer_.substr(offset_, end - offset_));
    if (!rewritten) return std::nullopt;
    buffer_.replace(offset_, end - offset_, rewritten->line);
    return std::move(rewritten->original_target);
  }

  bool is_readable() const override {
    return has_buffered_input() || platform::wait_until_readable(socket_, read_deadline_);
  }

  bool is_writable() const override { return platform::wait_until_writable(socket_, write_deadline()); }

  ssize_t read(char* out, size_t size) override {
    if (!has_buffered_input()) {
      // A large read (a body) skips the buffer.
      if (size >= kReadChunk) return platform::receive_before(socket_, out, size, read_deadline_);
      const std::ptrdiff_t got = fill();
      if (got <= 0) return got;
    }
    const std::size_t count = std::min(size, buffer_.size() - offset_);
    std::memcpy(out, buffer_.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
  }

  // All of it or -1: some of the library's callers write once and do not check for a
  // short write.
  ssize_t write(const char* data, size_t size) override {
    const platform::Deadline deadline = write_deadline();
    for (std::size_t done = 0; done < size;) {
      const std::ptrdiff_t sent = platform::send_before(socket_, data + done, size - done, deadline);
      if (sent < 0) return -1;
      done += static_cast<std::size_t>(sent);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = ends_.client_address;
    port = ends_.client_port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = ends_.server_address;
    port = ends_.server_port;
  }
  socket_t socket() const override { return socket_; }

 private:
  platform::Deadline write_deadline() const {
    if (!write_deadline_) write_deadline_ = Clock::now() + reply_span_;
    return *write_deadline_;
  }

  // Appends what the socket has before the request's deadline; the count read, 0 when
  // the client closed its end, -1 on an error or at the deadline.
  std::ptrdiff_t fill() {
    // What was read is dropped, so a client that keeps a request half-sent at the end
    // of every read does not grow the buffer.
    buffer_.erase(0, offset_);
    offset_ = 0;
    char chunk[kReadChunk];
    const std::ptrdiff_t got = platform::receive_before(socket_, chunk, sizeof chunk, read_deadline_);
    if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
    return got;
  }

  socket_t socket_;
  platform::ConnectionEnds ends_;
  std::chrono::milliseconds request_span_;
  std::chrono::milliseconds reply_span_;
  platform::Deadline read_deadline_{};
  mutable std::optional<platform::Deadline> write_deadline_;
  std::string buffer_;
  std::size_t offset_ = 0;
};

// Connection threads made when a connection finds none idle, up to `max_threads`;
// they then stay for the next connections. Beyond the cap connections wait in order.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t max_threads) : max_threads_(max_threads) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size() && threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // No thread to spare: the job waits for a running one.
      }
    }
    wake_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard guard(lock_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock guard(lock_);
        ++idle_;
        wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  const std::size_t max_threads_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

const char* reason_phrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// Answers without reading the request; the socket is then released by the closer
// thread, so the connection thread is free at once.
void refuse(socket_t socket, const std::string& message) {
  const platform::Deadline deadline = Clock::now() + std::chrono::seconds(1);
  for (std::size_t done = 0; done < message.size();) {
    const std::ptrdiff_t sent = platform::send_before(socket, message.data() + done, message.size() - done, deadline);
    if (sent < 0) break;
    done += static_cast<std::size_t>(sent);
  }
  platform::close_after_client(socket, std::chrono::seconds(2));
}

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

std::string closing_reply_message(const HttpReply& reply) {
  std::string message = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) message += name + ": " + value + "\r\n";
  message += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
  return message + reply.body;
}

GuardedServer::GuardedServer(ConnectionLimits limits, const HttpReply& foreign_user, const HttpReply& too_many,
                             const HttpReply& unknown_user)
    : limits_(limits),
      foreign_user_reply_(closing_reply_message(foreign_user)),
      too_many_reply_(closing_reply_message(too_many)),
      unknown_user_reply_(closing_reply_message(unknown_user)) {
  new_task_queue = [threads = limits.threads] { return new ConnectionThreads(threads); };
  set_logger([](const httplib::Request&, const httplib::Response& response) {
    t_reply_closes_connection = response.get_header_value("Connection") == "close";
  });
}

bool GuardedServer::widen_listen_backlog() {
  return platform::set_listen_backlog(svr_sock_, limits_.listen_backlog) == 0;
}

bool GuardedServer::take_user_slot(std::uint32_t user) {
  std::lock_guard guard(users_lock_);
  std::size_t& count = connections_by_user_[user];
  if (count >= limits_.per_user) return false;
  ++count;
  return true;
}

void GuardedServer::release_user_slot(std::uint32_t user) {
  std::lock_guard guard(users_lock_);
  if (--connections_by_user_[user] == 0) connections_by_user_.erase(user);
}

bool GuardedServer::process_and_close_socket(socket_t socket) {
  const std::optional<platform::ConnectionEnds> ends = platform::connection_ends_of(socket);
  const platform::ConnectionOwner asked = ends ? platform::connection_owner(*ends) : platform::ConnectionOwner{};
  const std::optional<std::uint32_t> owner = asked.user;
  // Any local user can reach 127.0.0.1; only the operator's own processes are served.
  // An owner that could not be asked (descriptors run out under a flood) is no reason
  // to tell the operator that someone else is connecting: try again later.
  if (!owner && asked.is_unknown) {
    refuse(socket, unknown_user_reply_);
  } else if (!owner || *owner != platform::this_user()) {
    refuse(socket, foreign_user_reply_);
  } else if (!take_user_slot(*owner)) {
    refuse(socket, too_many_reply_);
  } else {
    serve_connection(socket, *ends);
    release_user_slot(*owner);
    platform::close_connection(socket);
  }
  return true;
}

void GuardedServer::serve_connection(socket_t socket, const platform::ConnectionEnds& ends) {
  DeadlineStream stream(socket, ends, span_of(read_timeout_sec_, read_timeout_usec_),
                        span_of(write_timeout_sec_, write_timeout_usec_));
  const std::chrono::seconds keep_alive(keep_alive_timeout_sec_);
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    // Between requests: a pipelined one is already buffered; otherwise wait out the
    // keep-alive time, giving up early when the server stops.
    const Clock::time_point idle_until = Clock::now() + keep_alive;
    bool has_request = stream.has_buffered_input();
    while (!has_request && is_running() && Clock::now() < idle_until) {
      has_request = platform::wait_until_readable(socket, std::min(idle_until, Clock::now() + kStopCheckInterval));
    }
    if (!has_request || !is_running()) break;
    stream.begin_request();
    const std::optional<std::string> original_target = stream.repair_request_line();
    bool client_closes = false;
    t_reply_closes_connection = false;
    const bool is_answered = process_request(stream, left == 1, client_closes, [&original_target](httplib::Request& request) {
      if (original_target) request.target = *original_target;
    });
    if (!is_answered || client_closes || t_reply_closes_connection) break;
  }
}

}  // namespace vorn
