// The HTTP library's server with a connection loop of our own: each accepted
// connection is screened before a byte of it is read, each request is read under one
// deadline, and requests sent back to back (HTTP/1.1 pipelining) are answered in order.
//
// This library version accepts on its own loop and hands each socket to the virtual
// process_and_close_socket() on a connection thread; overriding it is the one place
// that holds the socket before anything is read. There the kernel is asked who owns
// the client's socket (platform/peer_user): another user's connection gets the fixed
// refusal and is closed unread, so it holds a thread only for that look-up. The rest
// is a keep-alive loop over one stream per connection: its read buffer outlives each
// request (the library reads a fresh one per request and drops a pipelined request
// already received), and its reads share one deadline per request (the library's read
// timeout restarts with every byte, so a client sending a byte a second was never
// dropped). A reply that says "Connection: close" ends the connection (its request's
// body may be unread). Threads are made on demand up to a cap, and one user may hold
// only part of them, so other users' connections are always refused promptly.
// Thread rules: as httplib::Server.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/peer_user.hpp"
#include "server/http_types.hpp"

namespace vorn {

struct ConnectionLimits {
  std::size_t threads = 512;
  std::size_t per_user = 448;  // the rest stay free to refuse other users
  int listen_backlog = 1024;
};

// REQUIRES: nothing else sets the server's task queue or logger. The read timeout
// (set_read_timeout) is the deadline of a whole request, head and body; the write
// timeout that of a whole reply; the keep-alive timeout the idle time between requests.
class GuardedServer : public httplib::Server {
 public:
  // `foreign_user` answers a connection of another user, `too_many` one over the
  // per-user limit; both are sent without reading the request and then closed.
  GuardedServer(ConnectionLimits limits, const HttpReply& foreign_user, const HttpReply& too_many,
                const HttpReply& unknown_user);

  // After bind_to_port(): the library listens with a backlog of 5, which a burst of
  // pollers overflows (dropped connection attempts are retried after 1 s, then 3 s).
  bool widen_listen_backlog();

 private:
  bool process_and_close_socket(socket_t socket) override;
  void serve_connection(socket_t socket, const platform::ConnectionEnds& ends);
  bool take_user_slot(std::uint32_t user);
  void release_user_slot(std::uint32_t user);

  ConnectionLimits limits_;
  std::string foreign_user_reply_;
  std::string too_many_reply_;
  std::string unknown_user_reply_;
  std::mutex users_lock_;
  std::map<std::uint32_t, std::size_t> connections_by_user_;
};

// The whole HTTP/1.1 message of a reply that closes the connection.
std::string closing_reply_message(const HttpReply& reply);

// When the request line's target holds a '?' after its first one, the line with each
// such later '?' written as "%3F" (the library refuses a second '?') and the original
// target, so the request can be given its real target back and routes read the query
// only up to the second '?'. Nothing otherwise.
struct RewrittenRequestLine {
  std::string line;
  std::string original_target;
};
std::optional<RewrittenRequestLine> with_one_query_mark(const std::string& line);

}  // namespace vorn
