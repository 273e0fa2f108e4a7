// "/api/settings": any method but POST reads the document; POST replaces it.
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "app/settings_store.hpp"

namespace vorn {
namespace {

HttpReply settings_route(ServerContext& context, const HttpRequest& request) {
  const std::filesystem::path& folder = context.folders.app_data;
  if (request.method != "POST") return json_reply(load_settings(folder));
  std::optional<Json> document = read_json_body(request);
  if (!document) return error_reply("Invalid JSON");
  const bool saved = save_settings(folder, *document);
  return json_reply(Json{{"settings", *std::move(document)}, {"success", saved}});
}

}  // namespace

std::vector<Route> settings_routes() { return {{"/api/settings", TokenRule::kPostOnly, settings_route}}; }

}  // namespace vorn
