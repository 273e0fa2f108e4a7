// The console's files, served from memory, and the request token route.
#include <string_view>

#include "app/embedded_assets.hpp"
#include "server/replies.hpp"
#include "server/route_table.hpp"

namespace vorn {
namespace {

template <const char* kFile, const char* kType>
HttpReply serve_file(ServerContext&, const HttpRequest&) {
  const std::optional<std::string_view> bytes = embedded_asset(kFile);
  return bytes ? file_reply(*bytes, kType) : not_found_reply();
}

constexpr char kIndex[] = "index.html";
constexpr char kAppJs[] = "app.js";
constexpr char kModernCss[] = "modern.css";
constexpr char kXpCss[] = "xp.css";
constexpr char kAnimCss[] = "shredder_anim.css";
constexpr char kLogo[] = "logo.png";
constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kJs[] = "application/javascript; charset=utf-8";
constexpr char kCss[] = "text/css; charset=utf-8";
constexpr char kPng[] = "image/png";

HttpReply hand_out_token(ServerContext& context, const HttpRequest&) {
  return json_reply(Json{{"csrf_token", context.token}});
}

}  // namespace

std::vector<Route> console_file_routes() {
  return {
      {"/", TokenRule::kNone, serve_file<kIndex, kHtml>},
      {"/index.html", TokenRule::kNone, serve_file<kIndex, kHtml>},
      {"/app.js", TokenRule::kNone, serve_file<kAppJs, kJs>},
      {"/modern.css", TokenRule::kNone, serve_file<kModernCss, kCss>},
      {"/xp.css", TokenRule::kNone, serve_file<kXpCss, kCss>},
      {"/shredder_anim.css", TokenRule::kNone, serve_file<kAnimCss, kCss>},
      {"/logo.png", TokenRule::kNone, serve_file<kLogo, kPng>},
  };
}

std::vector<Route> token_routes() { return {{"/api/csrf", TokenRule::kNone, hand_out_token}}; }

}  // namespace vorn
