// "/api/settings": any method but POST reads the document; POST replaces it. The central
// record's password is taken out of the document into its own file on the way in, and
// only whether one is set is shown on the way out.
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "app/settings_store.hpp"
#include "central/central_password.hpp"

namespace vorn {
namespace {

HttpReply settings_route(ServerContext& context, const HttpRequest& request) {
  const std::filesystem::path& folder = context.folders.app_data;
  if (request.method != "POST") {
    Json document = load_settings(folder);
    show_central_record_secrets(document, folder);
    return json_reply(document);
  }
  std::optional<Json> document = read_json_body(request);
  if (!document) return error_reply("Invalid JSON");
  if (const Status taken = take_central_record_secrets(*document, folder); !taken.is_ok()) {
    return error_reply(taken.message());
  }
  const bool saved = save_settings(folder, *document);
  show_central_record_secrets(*document, folder);
  return json_reply(Json{{"settings", *std::move(document)}, {"success", saved}});
}

}  // namespace

std::vector<Route> settings_routes() { return {{"/api/settings", TokenRule::kPostOnly, settings_route}}; }

}  // namespace vorn
