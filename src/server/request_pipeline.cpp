// Screening and dispatch of one request.
#include "server/request_pipeline.hpp"

#include "app/program_constants.hpp"
#include "server/replies.hpp"
#include "server/route_table.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

// Only the console's own addresses: a page on another origin that resolves its name
// to 127.0.0.1 (DNS rebinding) still sends its own name in Host and is refused.
bool is_local_host(const HttpRequest& request) {
  const std::optional<std::string> host = request.header("Host");
  if (!host) return false;
  const std::string port = std::to_string(kControlPort);
  const std::string value = ascii_lower(*host);
  return value == address_text(kControlPort) || value == "localhost:" + port;
}

// Compares without an early exit so timing does not reveal a matching prefix.
bool equal_secret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return difference == 0;
}

}  // namespace

std::optional<HttpReply> screen_request(const ServerContext& context, const HttpRequest& head) {
  if (!is_local_host(head)) return foreign_host_reply();
  const Route* route = find_route(head.path());
  if (route == nullptr) return not_found_reply();
  if (route_needs_token(*route, head.method)) {
    const std::optional<std::string> token = head.header("X-CSRF-Token");
    if (!token || context.token.empty() || !equal_secret(*token, context.token)) return token_refusal_reply();
  }
  return std::nullopt;
}

HttpReply handle_request(ServerContext& context, const HttpRequest& request) {
  if (std::optional<HttpReply> refusal = screen_request(context, request)) return *std::move(refusal);
  return find_route(request.path())->handler(context, request);
}

}  // namespace vorn
