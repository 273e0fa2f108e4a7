// Reading request bodies: the body as UTF-8 text, the body as one JSON value, and key
// lookups that give the route's default for a missing key or a value of another type
// (no route ever reports a wrong type).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/http_types.hpp"
#include "util/json_text.hpp"

namespace vorn {

// The body when it is valid UTF-8, otherwise empty text.
std::string read_body_text(const HttpRequest& request);

// The body as exactly one JSON value, or nothing when it is not one.
std::optional<Json> read_json_body(const HttpRequest& request);

// The body as JSON, or null when it is not JSON (so every key takes its default).
Json read_json_body_or_null(const HttpRequest& request);

std::string string_member(const Json& body, const char* key, std::string fallback);
bool bool_member(const Json& body, const char* key, bool fallback);
// The string elements of an array member, in order; other elements are skipped.
// Empty when the member is missing or not an array.
std::vector<std::string> string_array_member(const Json& body, const char* key);

}  // namespace vorn
