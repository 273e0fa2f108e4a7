// A quick reading of one certificate item: the items the program writes are flat
// objects of plain ASCII strings, integers, booleans and nulls, which this reads many
// times faster than the general parser (a million items: seconds saved on every
// document). Anything else (nesting, escapes, other bytes, fractions, any departure from
// JSON) is left to the general parser, so the value is always the one it would give.
#pragma once

#include <optional>
#include <string_view>

#include "util/json_text.hpp"

namespace vorn {

// The item as the general parser reads it, when it is such a flat object; nothing
// otherwise (which says nothing about whether it is JSON).
std::optional<Json> read_flat_item(std::string_view text);

// The item read as a value: quickly when it is flat, else by the general parser;
// discarded when it is not JSON.
Json read_item(std::string_view text);

// Whether the item is one JSON value.
bool is_json_item(std::string_view text);

}  // namespace vorn
