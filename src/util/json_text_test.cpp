#include "util/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vorn {
namespace {

std::string nested(int levels, const char* open, const char* close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += "1";
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonText, WritesCompactSortedAndEscaped) {
  Json reply;
  reply["total_items"] = 0;
  reply["bytes_written"] = 0u;
  reply["current_status"] = "Ready";
  reply["Zeta"] = true;  // upper case sorts before lower case (byte order)
  EXPECT_EQ(to_compact_json(reply),
            R"({"Zeta":true,"bytes_written":0,"current_status":"Ready","total_items":0})");

  const struct {
    Json value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {3.0, "3.0"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e21, "1e+21"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {18446744073709551615ull, "18446744073709551615"},
      {"a/b \"q\" \\ \xC3\xA9", R"("a/b \"q\" \\ é")"},
      {"\b\t\n\f\r\x01\x1f\x7f", R"("\b\t\n\f\r\u0001\u001f)" "\x7f\""},
      {"bad\xFFtail", "\"bad\xEF\xBF\xBDtail\""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_compact_json(c.value), c.text);
  // Shortest round-trip: the text reads back to the same double.
  EXPECT_EQ(std::stod(to_compact_json(0.1 + 0.2)), 0.1 + 0.2);
}

TEST(JsonText, WritesIndentedFileForm) {
  const Json doc = Json::parse(R"({"b":{},"a":[1,{"y":null,"x":[]}]})");
  EXPECT_EQ(to_indented_json(doc),
            "{\n  \"a\": [\n    1,\n    {\n      \"x\": [],\n      \"y\": null\n    }\n  ],\n  \"b\": {}\n}");
  EXPECT_EQ(to_indented_json(Json()), "null");
}

TEST(JsonText, ReadsExactlyOneValue) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"{}", true},
      {" \t\r\n{\"a\":1} \n", true},
      {"null", true},
      {"\"text\"", true},
      {"", false},
      {"   ", false},
      {"{} x", false},
      {"{}{}", false},
      {"\xEF\xBB\xBF{}", false},      // byte-order mark
      {"\x0c{}", false},              // form feed is not JSON white space
      {"{\"a\":1,}", false},
      {"/* c */ {}", false},
      {"\"\xFF\"", false},            // invalid UTF-8 inside a string
      {"1e400", false},               // beyond double
      {"{\"a\":1,\"a\":2}", true},    // duplicates are the certificate reader's business
      {nested(128, "[", "]"), true},
      {nested(129, "[", "]"), false},
      {nested(128, "{\"k\":", "}"), true},
      {nested(129, "{\"k\":", "}"), false},
      {nested(100000, "[", "]"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json_document(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
  }
  EXPECT_EQ(parse_json_document(" [1, 2.5, \"x\"] ")->dump(), "[1,2.5,\"x\"]");
}

// Every value counts, containers and the values of object members alike; a syntax
// error past the limit is still only "too many" once the limit is crossed.
TEST(JsonText, BoundedReaderCountsEveryValue) {
  const struct {
    std::string text;
    std::size_t limit;
    bool accepted;
    bool too_many;
  } cases[] = {
      {"[1,2,3]", 4, true, false},
      {"[1,2,3]", 3, false, true},
      {"{\"a\":[\"x\",\"y\"]}", 4, true, false},
      {"{\"a\":[\"x\",\"y\"]}", 3, false, true},
      {"[[],[],[]]", 3, false, true},
      {"[1,2,", 10, false, false},
      {"[1,2,3,4,5,x", 3, false, true},
      {"[1,2,3]", 0, true, false},  // no limit
  };
  for (const auto& c : cases) {
    const BoundedJson parsed = parse_json_document_bounded(c.text, c.limit);
    EXPECT_EQ(parsed.value.has_value(), c.accepted) << c.text << " limit " << c.limit;
    EXPECT_EQ(parsed.has_too_many_values, c.too_many) << c.text << " limit " << c.limit;
  }
}

// A member of the wrong type reads as the default, as does any member of a value that
// is not an object: no reader reports a wrong type.
TEST(JsonText, MembersFallBackToTheirDefault) {
  const Json object = Json::parse(R"({"s": "text", "b": true, "n": 7, "neg": -1, "f": 1.5, "null": null})");
  EXPECT_NE(json_member(object, "null"), nullptr);
  EXPECT_EQ(json_member(object, "missing"), nullptr);
  for (const char* name : {"s", "b", "n", "neg", "f", "null", "missing"}) {
    SCOPED_TRACE(name);
    const std::string_view which = name;
    EXPECT_EQ(string_member(object, name, "d"), which == "s" ? "text" : "d");
    EXPECT_EQ(bool_member(object, name, false), which == "b");
    EXPECT_EQ(unsigned_member(object, name, 9), which == "n" ? 7u : 9u);
  }
  for (const Json& not_object : {Json(nullptr), Json::parse(R"(["s", "text"])"), Json("s"), Json(3)}) {
    EXPECT_EQ(json_member(not_object, "s"), nullptr);
    EXPECT_EQ(string_member(not_object, "s"), "");
  }
}

}  // namespace
}  // namespace vorn
