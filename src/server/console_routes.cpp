// The console's files, served from memory, and the request token route. Only the files
// the build embedded as console files (CONSOLE_FILES in CMakeLists.txt) have routes; a
// request path is matched against that list and never reaches the file system.
#include <string>
#include <string_view>

#include "app/embedded_assets.hpp"
#include "server/replies.hpp"
#include "server/route_table.hpp"

namespace vorn {
namespace {

constexpr std::string_view kIndex = "index.html";

std::string_view content_type_for(std::string_view name) {
  const auto ends_with = [name](std::string_view suffix) { return name.ends_with(suffix); };
  if (ends_with(".html")) return "text/html; charset=utf-8";
  // One type for every script, the module files included: the one the page's app.js
  // has always had, which browsers accept for modules too.
  if (ends_with(".js")) return "application/javascript; charset=utf-8";
  if (ends_with(".css")) return "text/css; charset=utf-8";
  if (ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

// The route table matched the path exactly, so it names one of the console files.
HttpReply serve_console_file(ServerContext&, const HttpRequest& request) {
  std::string_view name = request.path();
  name.remove_prefix(1);
  if (name.empty()) name = kIndex;
  const std::optional<std::string_view> bytes = embedded_asset(name);
  return bytes ? file_reply(*bytes, content_type_for(name)) : not_found_reply();
}

HttpReply hand_out_token(ServerContext& context, const HttpRequest&) {
  return json_reply(Json{{"csrf_token", context.token}});
}

// "/" plus each console file's name; built once, the routes keep views of it.
const std::vector<std::string>& console_route_paths() {
  static const std::vector<std::string> kPaths = [] {
    std::vector<std::string> paths{"/"};
    for (std::string_view name : console_file_names()) paths.push_back("/" + std::string(name));
    return paths;
  }();
  return kPaths;
}

}  // namespace

std::vector<Route> console_file_routes() {
  std::vector<Route> routes;
  for (const std::string& path : console_route_paths()) {
    routes.push_back({path, TokenRule::kNone, serve_console_file});
  }
  return routes;
}

std::vector<Route> token_routes() { return {{"/api/csrf", TokenRule::kNone, hand_out_token}}; }

}  // namespace vorn
