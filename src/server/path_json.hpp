// The scan / picked item object the console queues: error, exists, name, path,
// refusal (the safety policy's text, or null), size_bytes, size_formatted, type; a folder adds its content totals (content_bytes,
// content_files, content_folders, content_partial, content_size_formatted).
#pragma once

#include <chrono>
#include <string_view>

#include "util/json_text.hpp"

namespace vorn {

// How long one request may spend measuring folders, all of its items together: the
// handler holds the server while it walks.
inline constexpr std::chrono::milliseconds kFolderMeasureBudget{1500};

Json path_item_json(std::string_view path_text, std::chrono::steady_clock::time_point measure_deadline);

}  // namespace vorn
