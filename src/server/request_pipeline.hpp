// The request pipeline below the socket: Host check, route lookup and token check
// (all before the body is read), then the route's handler. Pure over HttpRequest so
// it can be driven without a listener. REQUIRES: callers serialise handle_request.
#pragma once

#include <optional>

#include "server/http_types.hpp"
#include "server/server_context.hpp"

namespace vorn {

// A reply that ends the request before its body is read (foreign Host, unknown path,
// missing or wrong token), or nothing when the request may go on to its handler.
std::optional<HttpReply> screen_request(const ServerContext& context, const HttpRequest& head);

// The whole pipeline: screening, then the handler.
HttpReply handle_request(ServerContext& context, const HttpRequest& request);

}  // namespace vorn
