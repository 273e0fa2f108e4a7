// Shared modules that ship with the program (the desktop window's), opened by a path
// built from the running executable's own location: never from the current folder or
// a search path the environment controls. Any thread.
#pragma once

#include <filesystem>
#include <string>

#include "util/status.hpp"

namespace vorn::platform {

// The folder that holds the running executable, links resolved (/proc/self/exe).
Result<std::filesystem::path> executable_folder();

// Opens the module at the absolute path `file`, binding all its symbols at once so a
// module that lacks one fails here and not mid-run, and returns the address of its
// `symbol`. The module stays loaded for the life of the process.
Result<void*> open_module_symbol(const std::filesystem::path& file, const std::string& symbol);

}  // namespace vorn::platform
