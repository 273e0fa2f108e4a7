// Reading request bodies: the body as UTF-8 text, the body as one JSON value, and the
// string array member. Key lookups with the route's default for a missing key or a
// value of another type are util/json_text's string_member and bool_member.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/http_types.hpp"
#include "util/json_text.hpp"

namespace vorn {

inline constexpr std::size_t kMaxPathsPerJob = 1'000'000;
// A job's paths plus room for the few other members any request has.
inline constexpr std::size_t kMaxRequestJsonValues = kMaxPathsPerJob + 4096;

// Parses the body as JSON once, before the handlers' lock is taken: a large body takes
// long enough that status replies would otherwise queue behind it.
void parse_body_ahead(const HttpRequest& request);

// 413 with an error reply when the body holds more JSON values than any request needs
// (kMaxRequestJsonValues); nothing otherwise.
std::optional<HttpReply> oversized_json_refusal(const HttpRequest& request);

// The body when it is valid UTF-8, otherwise empty text.
std::string read_body_text(const HttpRequest& request);

// The body as exactly one JSON value, or nothing when it is not one (or too large).
std::optional<Json> read_json_body(const HttpRequest& request);

// The body as JSON, or null when it is not JSON (so every key takes its default).
// Valid as long as the request.
const Json& read_json_body_or_null(const HttpRequest& request);

// The string elements of an array member, in order; other elements are skipped.
// Empty when the member is missing or not an array.
std::vector<std::string> string_array_member(const Json& body, const char* key);

}  // namespace vorn
