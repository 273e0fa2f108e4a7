// The command line's terminal: whether a standard stream is one, its width, and a
// question asked on the controlling terminal (not standard input, which a script may
// have filled).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

enum class StandardStream { kInput, kOutput, kError };

bool is_terminal(StandardStream stream);

// Columns of the terminal on standard error; 80 when it does not say.
int terminal_columns();

// Writes `prompt` to the controlling terminal and reads one line from it (without its
// line end). Nothing when the process has no terminal or the line could not be read.
std::optional<std::string> ask_terminal(std::string_view prompt);

}  // namespace vorn::platform
