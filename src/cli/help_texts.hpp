// The --help texts of the command line, one per verb, and the top-level one.
#pragma once

#include <string>

namespace vorn::cli {

// The text for `verb` ("" for the whole program); the top-level one for an unknown verb.
std::string help_text(const std::string& verb);
std::string version_text();

}  // namespace vorn::cli
