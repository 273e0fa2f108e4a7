// JSON writing and strict reading over nlohmann::json.
#include "util/json_text.hpp"

namespace vorn {
namespace {

struct TooDeep {};

}  // namespace

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_indented_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse_json_document(std::string_view text) {
  // The library skips a leading byte-order mark; our files and bodies never carry one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The callback sees the depth of the container being opened: 0 for the outermost.
  const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), limit_depth, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
    return value;
  } catch (const Json::exception&) {
    return std::nullopt;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

}  // namespace vorn
