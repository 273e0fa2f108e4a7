// The route table: paths compared byte for byte with the raw request target up to
// the first '?' (no decoding, no normalisation, case-sensitive). The method is
// ignored except where a route's token rule names POST.
#pragma once

#include <string_view>
#include <vector>

#include "server/http_types.hpp"
#include "server/server_context.hpp"

namespace vorn {

enum class TokenRule { kNone, kAlways, kPostOnly };

using RouteHandler = HttpReply (*)(ServerContext& context, const HttpRequest& request);

struct Route {
  std::string_view path;
  TokenRule token_rule;
  RouteHandler handler;
  // A handler that reads only its request and files (no server or job state) runs
  // without the handlers' lock, on a low-priority thread: a big body it works through
  // holds up no other request.
  bool runs_unlocked = false;
};

// Each API area lists its own routes.
std::vector<Route> console_file_routes();
std::vector<Route> token_routes();
std::vector<Route> settings_routes();
std::vector<Route> job_routes();
std::vector<Route> info_routes();
std::vector<Route> certificate_routes();
std::vector<Route> vault_routes();
std::vector<Route> browse_routes();
std::vector<Route> signature_routes();
std::vector<Route> privacy_routes();
std::vector<Route> volume_routes();
std::vector<Route> i18n_routes();

// The route for an exact path, or nullptr.
const Route* find_route(std::string_view path);

bool route_needs_token(const Route& route, std::string_view method);

}  // namespace vorn
