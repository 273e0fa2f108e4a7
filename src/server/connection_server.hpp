// The HTTP library's server with a connection loop of our own: one read buffer lives
// as long as the connection, so requests sent back to back (HTTP/1.1 pipelining) are
// each answered, in order. The library reads a fresh buffer per request and would
// drop what the client had already sent. Also lets a target hold a second '?', which
// the library refuses: the query ends there, and routes read only up to it.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

namespace vorn {

class ConnectionServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

// When the request line's target holds a '?' after its first one, the line with each
// such later '?' written as "%3F" (what the library accepts) and the original
// target, so the request can be given its real target back. Nothing otherwise.
struct RewrittenRequestLine {
  std::string line;
  std::string original_target;
};
std::optional<RewrittenRequestLine> with_one_query_mark(const std::string& line);

}  // namespace vorn
