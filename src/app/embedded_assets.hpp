// Files built into the executable (the console's files and the window icon). The
// bodies are generated at build time from console/ and assets/ by cmake/embed_assets.cmake.
#pragma once

#include <optional>
#include <string_view>

namespace vorn {

// The bytes of an embedded file by its file name ("index.html", "logo.png",
// "window_icon_64.rgba"), or nothing when no such file was embedded.
std::optional<std::string_view> embedded_asset(std::string_view file_name);

}  // namespace vorn
