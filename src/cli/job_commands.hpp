// The verbs that destroy: shred, wipe-free-space and wipe-volume. Each asks the server
// what the console asks before it (the scan, the volume list), confirms as the console
// does (type SHRED / WIPE, or --yes), and runs the job through the same route.
#pragma once

#include "cli/command_context.hpp"
#include "cli/command_line.hpp"

namespace vorn::cli {

int run_shred_command(const CommandLine& command, CommandContext& context);
int run_wipe_free_space_command(const CommandLine& command, CommandContext& context);
int run_wipe_volume_command(const CommandLine& command, CommandContext& context);

// An operand as the absolute path the job is given: relative to the working folder,
// "." and ".." resolved through the folders above it, never through the last name
// (a link given is shredded as the link). Empty when it is not valid UTF-8.
std::string absolute_target(const std::string& operand, const std::string& working_folder);

}  // namespace vorn::cli
