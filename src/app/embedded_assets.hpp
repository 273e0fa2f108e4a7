// Files built into the executable (the console's files and the window icon). The
// bodies are generated at build time from console/ and assets/ by cmake/embed_assets.cmake.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vorn {

// The bytes of an embedded file by its name: a console file by its path inside console/
// ("index.html", "src/api.js"), any other by its file name ("window_icon_64.rgba");
// nothing when no such file was embedded.
std::optional<std::string_view> embedded_asset(std::string_view file_name);

// The names of the console's files, as the build listed them (CONSOLE_FILES): the only
// files the server hands out.
std::span<const std::string_view> console_file_names();

}  // namespace vorn
