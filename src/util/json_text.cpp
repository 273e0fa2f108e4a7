// JSON writing and strict reading over nlohmann::json.
#include "util/json_text.hpp"

namespace vorn {
namespace {

struct TooDeep {};
struct TooManyValues {};

}  // namespace

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_indented_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse_json_document(std::string_view text) { return parse_json_document_bounded(text, 0).value; }

BoundedJson parse_json_document_bounded(std::string_view text, std::size_t max_values) {
  // The library skips a leading byte-order mark; our files and bodies never carry one.
  if (text.starts_with("\xEF\xBB\xBF")) return {};
  std::size_t values = 0;
  // The callback sees the depth of the container being opened: 0 for the outermost.
  // Counting stops a parse before its tree outgrows memory: a 16-byte node stands for
  // as little as two bytes of text ("1,").
  const Json::parser_callback_t limit = [&values, max_values](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
    if ((opens || event == Json::parse_event_t::value) && max_values != 0 && ++values > max_values) {
      throw TooManyValues{};
    }
    return true;
  };
  try {
    return {Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/true, /*ignore_comments=*/false), false};
  } catch (const Json::exception&) {
    return {};
  } catch (const TooDeep&) {
    return {};
  } catch (const TooManyValues&) {
    return {std::nullopt, true};
  }
}

const Json* json_member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::string string_member(const Json& object, const char* name, std::string_view fallback) {
  const Json* value = json_member(object, name);
  return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

bool bool_member(const Json& object, const char* name, bool fallback) {
  const Json* value = json_member(object, name);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::uint64_t unsigned_member(const Json& object, const char* name, std::uint64_t fallback) {
  const Json* value = json_member(object, name);
  return value && value->is_number_unsigned() ? value->get<std::uint64_t>() : fallback;
}

}  // namespace vorn
