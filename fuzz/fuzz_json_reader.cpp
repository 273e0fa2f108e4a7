// The strict JSON reader on arbitrary bytes: never throws, never nests deeper than its
// limit, and what it accepts writes back to text that reads back to the same value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "util/json_text.hpp"

namespace {

int depth_of(const vorn::Json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const vorn::Json& child : value) deepest = std::max(deepest, depth_of(child));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<vorn::Json> value = vorn::parse_json_document(text);
  if (!value) return 0;
  FUZZ_REQUIRE(depth_of(*value) <= vorn::kMaxJsonDepth);
  const std::string compact = vorn::to_compact_json(*value);
  const std::optional<vorn::Json> again = vorn::parse_json_document(compact);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(vorn::to_compact_json(*again) == compact);
  const std::optional<vorn::Json> indented = vorn::parse_json_document(vorn::to_indented_json(*value));
  FUZZ_REQUIRE(indented.has_value() && vorn::to_compact_json(*indented) == compact);
  return 0;
}
