// The assembled route table.
#include "server/route_table.hpp"

namespace vorn {
namespace {

std::vector<Route> all_routes() {
  std::vector<Route> table;
  for (auto area : {console_file_routes, token_routes, settings_routes, job_routes, info_routes, certificate_routes,
                    vault_routes, browse_routes, signature_routes, volume_routes, privacy_routes, i18n_routes}) {
    for (const Route& route : area()) table.push_back(route);
  }
  return table;
}

}  // namespace

const Route* find_route(std::string_view path) {
  static const std::vector<Route> kTable = all_routes();
  for (const Route& route : kTable) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

bool route_needs_token(const Route& route, std::string_view method) {
  switch (route.token_rule) {
    case TokenRule::kNone: return false;
    case TokenRule::kAlways: return true;
    case TokenRule::kPostOnly: return method == "POST";
  }
  return true;
}

}  // namespace vorn
