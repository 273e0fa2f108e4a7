// The scan / picked item object the console queues: error, name, path, size_bytes,
// size_formatted, type.
#pragma once

#include <string_view>

#include "util/json_text.hpp"

namespace vorn {

Json path_item_json(std::string_view path_text);

}  // namespace vorn
