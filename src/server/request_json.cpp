// Body and key reading rules shared by every route.
#include "server/request_json.hpp"

#include "server/replies.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

}  // namespace

std::string read_body_text(const HttpRequest& request) {
  return is_valid_utf8(request.body) ? request.body : std::string();
}

namespace {

// The lazily made parse is not guarded: one request is handled by one thread.
const BoundedJson& parsed_body(const HttpRequest& request) {
  if (!request.parsed_body) {
    const std::string_view text = is_valid_utf8(request.body) ? std::string_view(request.body) : std::string_view();
    request.parsed_body =
        std::make_shared<const BoundedJson>(parse_json_document_bounded(text, kMaxRequestJsonValues));
  }
  return *request.parsed_body;
}

}  // namespace

void parse_body_ahead(const HttpRequest& request) { (void)parsed_body(request); }

std::optional<HttpReply> oversized_json_refusal(const HttpRequest& request) {
  if (!parsed_body(request).has_too_many_values) return std::nullopt;
  HttpReply reply = error_reply("Refused: the request holds more than " + std::to_string(kMaxRequestJsonValues) +
                                " JSON values.");
  reply.status = 413;
  return reply;
}

std::optional<Json> read_json_body(const HttpRequest& request) { return parsed_body(request).value; }

const Json& read_json_body_or_null(const HttpRequest& request) {
  static const Json null_value;
  const std::optional<Json>& value = parsed_body(request).value;
  return value ? *value : null_value;
}

std::vector<std::string> string_array_member(const Json& body, const char* key) {
  std::vector<std::string> strings;
  const Json* value = json_member(body, key);
  if (!value || !value->is_array()) return strings;
  for (const Json& element : *value) {
    if (element.is_string()) strings.push_back(element.get<std::string>());
  }
  return strings;
}

}  // namespace vorn
