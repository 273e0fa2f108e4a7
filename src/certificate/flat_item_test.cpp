// The quick reading of an item must give the general parser's value or step aside:
// never a different value, never a verdict on what it does not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "certificate/flat_item.hpp"

namespace vorn {
namespace {

TEST(FlatItem, GivesTheParsersValueOrStepsAside) {
  const std::vector<std::string> flat = {
      "{}", " { } ", R"({"a":1})",
      "{\n    \"error\": null,\n    \"passes_completed\": 1,\n    \"path\": \"/srv/a b.txt\",\n"
      "    \"size_bytes\": 18446744073709551615,\n    \"status\": \"SUCCESS\",\n    \"verification_passed\": true\n  }",
      R"({"n":-0,"m":-9223372036854775808,"z":0,"f":false,"s":""})",
      R"({"status":"FAILED","status":"SUCCESS"})",  // the last one counts
  };
  for (const std::string& text : flat) {
    const std::optional<Json> read = read_flat_item(text);
    ASSERT_TRUE(read.has_value()) << text;
    const Json parsed = Json::parse(text);
    EXPECT_EQ(*read, parsed) << text;
    EXPECT_EQ(read->dump(), parsed.dump()) << text << ": the same types of numbers";
  }
  const std::vector<std::string> others = {
      // JSON, but not for the quick reading:
      R"({"a":1.5})", R"({"a":1e3})", R"({"a":18446744073709551616})", R"({"a":-9223372036854775809})",
      R"({"a":"caf\u00e9"})", "{\"a\":\"caf\xC3\xA9\"}", R"({"a":{"b":1}})", R"({"a":[1]})", "[1]", "\"x\"", "3",
      "{\"a\":\"\x7F\"}",
      // Not JSON at all:
      "", "{", "}", R"({"a":1,})", R"({"a" 1})", R"({"a":01})", R"({"a":-})", R"({"a":tru})", R"({"a":nullx})",
      R"({"a":1}x)", R"({"a":1}{})", "{\"a\":\"\x01\"}", R"({a:1})", R"({"a":1 "b":2})", "{\"a\":\"x}",
      "{\"a\":\"\xFF\"}", R"({"a":+1})",
  };
  for (const std::string& text : others) {
    EXPECT_FALSE(read_flat_item(text).has_value()) << text;
    EXPECT_EQ(is_json_item(text), Json::accept(text)) << text;
    const Json read = read_item(text);
    const Json parsed = Json::parse(text, nullptr, false);
    EXPECT_EQ(read.is_discarded(), parsed.is_discarded()) << text;
    if (!parsed.is_discarded()) {
      EXPECT_EQ(read, parsed) << text;
    }
  }
}

// The library ends its input at a NUL byte and reads "1\0x" as 1; JSON holds no raw
// NUL, so no item with one is JSON, wherever the NUL stands.
TEST(FlatItem, AnItemWithANulByteIsNoJson) {
  using namespace std::string_literals;
  for (const std::string& text : {"1\0x"s, "3000\0\0\0c\0"s, "{\"a\":1}\0"s, "[1,\0 2]"s, "\0"s, "{\"a\":\0}"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(is_json_item(text));
    EXPECT_TRUE(read_item(text).is_discarded());
  }
}

}  // namespace
}  // namespace vorn
