// Body and key reading rules shared by every route.
#include "server/request_json.hpp"

#include "util/utf8_text.hpp"

namespace vorn {
namespace {

const Json* member(const Json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  const auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

}  // namespace

std::string read_body_text(const HttpRequest& request) {
  return is_valid_utf8(request.body) ? request.body : std::string();
}

std::optional<Json> read_json_body(const HttpRequest& request) { return parse_json_document(read_body_text(request)); }

Json read_json_body_or_null(const HttpRequest& request) { return read_json_body(request).value_or(Json(nullptr)); }

std::string string_member(const Json& body, const char* key, std::string fallback) {
  const Json* value = member(body, key);
  return (value && value->is_string()) ? value->get<std::string>() : std::move(fallback);
}

bool bool_member(const Json& body, const char* key, bool fallback) {
  const Json* value = member(body, key);
  return (value && value->is_boolean()) ? value->get<bool>() : fallback;
}

std::vector<std::string> string_array_member(const Json& body, const char* key) {
  std::vector<std::string> strings;
  const Json* value = member(body, key);
  if (!value || !value->is_array()) return strings;
  for (const Json& element : *value) {
    if (element.is_string()) strings.push_back(element.get<std::string>());
  }
  return strings;
}

}  // namespace vorn
