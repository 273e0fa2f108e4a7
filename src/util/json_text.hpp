// The program's JSON text conventions: compact replies with keys in ascending byte
// order, shortest round-trip floats that always show a fraction or exponent ("3.0"),
// non-finite floats as null, only '"', '\' and control characters escaped, invalid
// UTF-8 replaced by U+FFFD; and the strict reader (one value, white space around it,
// no byte-order mark, at most 128 levels of nesting).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// nlohmann::json keeps object members in a std::map, i.e. in ascending byte order.
using Json = nlohmann::json;

inline constexpr int kMaxJsonDepth = 128;

std::string to_compact_json(const Json& value);
// Two spaces a level, one member a line, ": " after keys, no line break at the end.
std::string to_indented_json(const Json& value);

// The one JSON value in `text`, or nothing when the text is not exactly one JSON value
// (syntax error, trailing text, a byte-order mark, nesting deeper than kMaxJsonDepth,
// or a number too large for a double).
std::optional<Json> parse_json_document(std::string_view text);

// As parse_json_document, refusing a document of more than `max_values` values
// (containers and object keys' values alike; 0: no limit).
struct BoundedJson {
  std::optional<Json> value;
  bool has_too_many_values = false;
};
BoundedJson parse_json_document_bounded(std::string_view text, std::size_t max_values);

// Members read with a default: a member that is missing, or of another type, reads
// as the fallback; a value that is not an object has no members. No reader of ours
// reports a wrong type.
const Json* json_member(const Json& object, const char* name);  // nullptr when missing
std::string string_member(const Json& object, const char* name, std::string_view fallback = {});
bool bool_member(const Json& object, const char* name, bool fallback);
// Whole non-negative numbers only.
std::uint64_t unsigned_member(const Json& object, const char* name, std::uint64_t fallback);

}  // namespace vorn
