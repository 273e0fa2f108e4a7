// The command line's words: a verb (and for "certificates" a second verb), its options
// and its operands, read once against one table of the options each verb takes. No
// option is parsed anywhere else.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::cli {

struct CommandLine {
  std::string verb;                   // "shred", "certificates list", ...; empty: none given
  std::vector<std::string> operands;  // paths, ids, files
  // Switches given as --name (true) or --no-name (false); the last one given counts.
  std::map<std::string, bool> switches;
  // Options with a value (--name VALUE or --name=VALUE); repeatable ones keep each.
  std::map<std::string, std::vector<std::string>> values;
  bool wants_help = false;
  bool wants_version = false;

  std::optional<bool> switch_value(std::string_view name) const;
  // The last value given, if any.
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> all_values(std::string_view name) const;
};

struct ParsedCommandLine {
  std::optional<CommandLine> command;
  std::string error;  // why the words were refused, for the usage message
  std::string verb;   // the verb the refused words named, when it is one (for its --help)
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& words);

// The verbs in the order the help lists them.
std::vector<std::string> command_verbs();

}  // namespace vorn::cli
