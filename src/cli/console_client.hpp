// The command line talks to the program's control server (a running console's, or one
// it started in its own process) exactly as the console does: the same routes, the same
// request token, so a job from the command line is the console's job too.
// One client per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_text.hpp"
#include "util/status.hpp"

namespace vorn::cli {

struct Reply {
  int status = 0;  // HTTP status; 0 when no reply came
  std::string body;
  std::optional<Json> json;  // the body, when it is JSON
  // The server's "error" member, else the body, else why no reply came.
  std::string error_text() const;
};

class ConsoleClient {
 public:
  explicit ConsoleClient(std::uint16_t port);
  ~ConsoleClient();
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;

  // Whether a server answers on the port at all (a refused connection: none runs).
  bool is_reachable();
  Reply get(const std::string& target);
  // POSTs carry the request token, fetched once.
  Reply post(const std::string& target, const Json& body);

 private:
  Reply send(bool is_post, const std::string& target, const std::string& body);
  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::string token_;
};

// "a=b&c=d" with each value percent-encoded.
std::string query_text(std::initializer_list<std::pair<std::string_view, std::string_view>> members);

}  // namespace vorn::cli
