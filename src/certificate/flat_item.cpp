#include "certificate/flat_item.hpp"

#include <charconv>
#include <cstdint>
#include <string>

namespace vorn {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at])) ++at;
}

// A string of printable ASCII without escapes, its opening quote at `at`.
std::optional<std::string_view> plain_string(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  const std::size_t start = ++at;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') return text.substr(start, at++ - start);
    if (c == '\\' || c < 0x20 || c > 0x7E) return std::nullopt;
    ++at;
  }
  return std::nullopt;
}

// An integer in JSON's form that fits the parser's own integer types.
std::optional<Json> plain_integer(std::string_view text, std::size_t& at) {
  std::size_t end = at;
  const bool is_negative = end < text.size() && text[end] == '-';
  if (is_negative) ++end;
  const std::size_t digits = end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == digits || (text[digits] == '0' && end - digits > 1)) return std::nullopt;
  // A fraction or an exponent is the general parser's.
  if (end < text.size() && (text[end] == '.' || text[end] == 'e' || text[end] == 'E')) return std::nullopt;
  const char* first = text.data() + at;
  const char* last = text.data() + end;
  std::optional<Json> value;
  if (is_negative) {
    std::int64_t number = 0;
    if (std::from_chars(first, last, number).ec == std::errc() ) value = Json(number);
  } else {
    std::uint64_t number = 0;
    if (std::from_chars(first, last, number).ec == std::errc()) value = Json(number);
  }
  if (value) at = end;
  return value;
}

template <bool kMakeValue>
std::optional<Json> plain_value(std::string_view text, std::size_t& at) {
  if (at >= text.size()) return std::nullopt;
  const char c = text[at];
  if (c == '"') {
    const std::optional<std::string_view> string = plain_string(text, at);
    if (!string) return std::nullopt;
    if constexpr (!kMakeValue) return Json();
    return Json(std::string(*string));
  }
  for (const auto& [word, value] : {std::pair<std::string_view, Json>{"null", Json(nullptr)},
                                    std::pair<std::string_view, Json>{"true", Json(true)},
                                    std::pair<std::string_view, Json>{"false", Json(false)}}) {
    if (text.substr(at, word.size()) == word) {
      at += word.size();
      return value;
    }
  }
  return plain_integer(text, at);
}

// The object made, or only checked (an empty value) when kMakeValue is false.
template <bool kMakeValue>
std::optional<Json> flat_object(std::string_view text) {
  std::size_t at = 0;
  skip_space(text, at);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  ++at;
  Json object = Json::object();
  skip_space(text, at);
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    for (;;) {
      skip_space(text, at);
      const std::optional<std::string_view> name = plain_string(text, at);
      if (!name) return std::nullopt;
      skip_space(text, at);
      if (at >= text.size() || text[at] != ':') return std::nullopt;
      ++at;
      skip_space(text, at);
      std::optional<Json> value = plain_value<kMakeValue>(text, at);
      if (!value) return std::nullopt;
      // A name given twice keeps its last value, as the general parser keeps it.
      if constexpr (kMakeValue) object[std::string(*name)] = std::move(*value);
      skip_space(text, at);
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (at < text.size() && text[at] == '}') {
        ++at;
        break;
      }
      return std::nullopt;
    }
  }
  skip_space(text, at);
  if (at != text.size()) return std::nullopt;
  return object;
}

}  // namespace

std::optional<Json> read_flat_item(std::string_view text) { return flat_object<true>(text); }

// The library ends its input at a NUL byte, so "1\0garbage" would read as 1; JSON text
// holds no raw NUL, so an item with one is no JSON value.
Json read_item(std::string_view text) {
  if (std::optional<Json> flat = read_flat_item(text)) return std::move(*flat);
  if (text.find('\0') != std::string_view::npos) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

bool is_json_item(std::string_view text) {
  if (flat_object<false>(text).has_value()) return true;
  return text.find('\0') == std::string_view::npos && Json::accept(text);
}

}  // namespace vorn
