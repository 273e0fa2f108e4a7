// Paths as the program's text (UTF-8) and back. On Linux a path's bytes are its text;
// on Windows paths are UTF-16 and std::filesystem would read a std::string in the
// ANSI code page, so every conversion goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::platform {

// The path's text: its bytes as they are on Linux, UTF-8 on Windows.
std::string path_text(const std::filesystem::path& path);

// The path that `text` (UTF-8 on Windows) names.
std::filesystem::path path_from_text(std::string_view text);

// A target path as the operator gave it, in the form the shred engine splits: '/'
// between names. Windows reads '\' and '/' alike, so there every '\' becomes '/';
// on Linux '\' is a character of a name and the text is kept byte for byte.
std::string target_path_text(std::string_view text);

// Whether `text` is an absolute path here: "/..." on Linux; a drive's ("C:\\...", also
// with '/') or a share's ("\\\\server\\share") on Windows.
bool is_absolute_path_text(std::string_view text);

}  // namespace vorn::platform
