// The console's built-in file browser: one folder's listing, read only. It reveals
// file names, so it takes the request token like every such route (the same-user
// check applies to every request before routing).
#include <optional>
#include <string>
#include <string_view>

#include "server/replies.hpp"
#include "server/route_table.hpp"
#include "storage/folder_listing.hpp"
#include "util/size_text.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as encodeURIComponent writes it; '+' stays a plus, because a
// path may hold one. Nothing for a broken escape.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// The "path" pair of the query (the first one), or nothing when there is none.
std::optional<std::string_view> path_parameter(std::string_view query) {
  query = query.substr(0, query.find('?'));
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == "path") {
      return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

HttpReply browse_failure(const std::string& path, const std::string& message) {
  return json_reply(Json{{"current_path", path}, {"entries", Json::array()}, {"error", message}, {"success", false}});
}

Json refusal_json(const std::string& refusal) { return refusal.empty() ? Json(nullptr) : Json(refusal); }

Json entry_json(const ListedEntry& entry) {
  return Json{{"is_link", entry.is_link},
              {"name", entry.name},
              {"path", entry.path},
              {"refusal", refusal_json(entry.refusal)},
              {"size_bytes", entry.size_bytes},
              {"size_formatted", format_size(entry.size_bytes)},
              {"type", entry.is_directory ? "directory" : "file"}};
}

HttpReply browse_directory_route(ServerContext&, const HttpRequest& request) {
  const std::optional<std::string> decoded = percent_decoded(path_parameter(request.query()).value_or(""));
  if (!decoded) return browse_failure("", "The folder path is not correctly encoded.");
  if (!is_valid_utf8(*decoded) || decoded->find('\0') != std::string::npos) {
    return browse_failure("", "The folder path is not valid text.");
  }
  const SafetyEnvironment environment = system_safety_environment();
  // No path: start where the operator's files are.
  const std::string path = decoded->empty() ? environment.home_folder.value_or("/") : *decoded;
  const Result<FolderListing> listing = list_folder(path, environment);
  if (!listing.is_ok()) return browse_failure(path, listing.status().message());

  Json entries = Json::array();
  for (const ListedEntry& entry : listing.value().entries) entries.push_back(entry_json(entry));
  return json_reply(Json{{"current_path", listing.value().path},
                         {"entries", std::move(entries)},
                         {"parent_path", listing.value().parent},
                         {"refusal", refusal_json(listing.value().refusal)},
                         {"success", true},
                         {"truncated", listing.value().is_truncated},
                         {"unlisted_entries", listing.value().unnamed_entries}});
}

}  // namespace

std::vector<Route> browse_routes() {
  return {{"/api/browse-directory", TokenRule::kAlways, browse_directory_route}};
}

}  // namespace vorn
