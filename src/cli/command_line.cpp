// One table of verbs and options; everything the verbs read comes from here.
#include "cli/command_line.hpp"

namespace vorn::cli {
namespace {

enum class OptionKind { kSwitch, kNegatable, kValue, kRepeatedValue };

struct OptionRule {
  std::string_view name;
  OptionKind kind;
};

struct VerbRule {
  std::string_view verb;
  std::vector<OptionRule> options;
  std::size_t min_operands;
  std::size_t max_operands;  // SIZE_MAX: any number
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

const std::vector<VerbRule>& verb_table() {
  static const std::vector<VerbRule> table = {
      {"shred",
       {{"standard", OptionKind::kValue},
        {"verify", OptionKind::kNegatable},
        {"rename", OptionKind::kNegatable},
        {"trim", OptionKind::kNegatable},
        {"follow-up-wipe", OptionKind::kNegatable},
        {"dry-run", OptionKind::kSwitch},
        {"yes", OptionKind::kSwitch},
        {"json", OptionKind::kSwitch},
        {"progress", OptionKind::kValue}},
       1,
       kAny},
      {"wipe-free-space",
       {{"yes", OptionKind::kSwitch}, {"json", OptionKind::kSwitch}, {"progress", OptionKind::kValue}},
       1,
       1},
      {"wipe-volume",
       {{"standard", OptionKind::kValue},
        {"trim", OptionKind::kNegatable},
        {"yes", OptionKind::kSwitch},
        {"json", OptionKind::kSwitch},
        {"progress", OptionKind::kValue}},
       1,
       1},
      {"certificates list", {{"json", OptionKind::kSwitch}}, 0, 0},
      {"certificates show", {{"json", OptionKind::kSwitch}}, 1, 1},
      {"certificates verify-vault", {{"json", OptionKind::kSwitch}}, 0, 0},
      {"certificates export",
       {{"format", OptionKind::kValue}, {"output", OptionKind::kValue}, {"since", OptionKind::kValue}},
       0,
       1},
      {"verify",
       {{"signature", OptionKind::kValue}, {"trusted-key", OptionKind::kRepeatedValue}, {"json", OptionKind::kSwitch}},
       1,
       1},
      {"serve", {}, 0, 0},
  };
  return table;
}

const VerbRule* find_verb(std::string_view verb) {
  for (const VerbRule& rule : verb_table()) {
    if (rule.verb == verb) return &rule;
  }
  return nullptr;
}

const OptionRule* find_option(const VerbRule& verb, std::string_view name) {
  for (const OptionRule& option : verb.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

ParsedCommandLine refuse(std::string error, std::string verb = {}) {
  return {std::nullopt, std::move(error), std::move(verb)};
}

}  // namespace

std::optional<bool> CommandLine::switch_value(std::string_view name) const {
  const auto found = switches.find(std::string(name));
  if (found == switches.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
  const auto found = values.find(std::string(name));
  if (found == values.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

std::vector<std::string> CommandLine::all_values(std::string_view name) const {
  const auto found = values.find(std::string(name));
  return found == values.end() ? std::vector<std::string>{} : found->second;
}

std::vector<std::string> command_verbs() {
  std::vector<std::string> verbs;
  for (const VerbRule& rule : verb_table()) verbs.emplace_back(rule.verb);
  return verbs;
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& words) {
  CommandLine command;
  std::size_t next = 0;
  // Before the verb only --help and --version mean anything.
  while (next < words.size() && words[next].starts_with("-")) {
    if (words[next] == "--help" || words[next] == "-h") {
      command.wants_help = true;
    } else if (words[next] == "--version") {
      command.wants_version = true;
    } else {
      return refuse("unknown option '" + words[next] + "' before the command");
    }
    ++next;
  }
  if (next == words.size()) return {command, {}, {}};
  std::string verb = words[next++];
  if (verb == "help") {
    command.wants_help = true;
    if (next < words.size()) command.verb = words[next];
    return {command, {}, {}};
  }
  if (verb == "certificates") {
    if (next == words.size() || words[next].starts_with("-")) {
      if (next < words.size() && (words[next] == "--help" || words[next] == "-h")) {
        command.verb = verb;
        command.wants_help = true;
        return {command, {}, {}};
      }
      return refuse("'certificates' needs one of: list, show, export, verify-vault");
    }
    verb += " " + words[next++];
  }
  const VerbRule* rule = find_verb(verb);
  if (rule == nullptr) return refuse("unknown command '" + verb + "'");
  command.verb = verb;

  bool only_operands = false;
  for (; next < words.size(); ++next) {
    const std::string& word = words[next];
    if (only_operands || !word.starts_with("-") || word == "-") {
      command.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      only_operands = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      command.wants_help = true;
      continue;
    }
    if (!word.starts_with("--")) return refuse("unknown option '" + word + "' (options are spelled --name)", verb);
    std::string name = word.substr(2);
    std::optional<std::string> inline_value;
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      inline_value = name.substr(equals + 1);
      name.resize(equals);
    }
    bool negated = false;
    const OptionRule* option = find_option(*rule, name);
    if (option == nullptr && name.starts_with("no-")) {
      option = find_option(*rule, name.substr(3));
      if (option != nullptr && option->kind != OptionKind::kNegatable) option = nullptr;
      negated = option != nullptr;
      if (negated) name = name.substr(3);
    }
    if (option == nullptr) return refuse("'" + verb + "' has no option '--" + word.substr(2) + "'", verb);
    if (option->kind == OptionKind::kSwitch || option->kind == OptionKind::kNegatable) {
      if (inline_value) return refuse("'--" + name + "' takes no value", verb);
      command.switches[name] = !negated;
      continue;
    }
    if (!inline_value) {
      if (next + 1 == words.size()) return refuse("'--" + name + "' needs a value", verb);
      inline_value = words[++next];
    }
    std::vector<std::string>& kept = command.values[name];
    if (option->kind == OptionKind::kValue) kept.clear();
    kept.push_back(*inline_value);
  }
  if (command.wants_help) return {command, {}, {}};
  if (command.operands.size() < rule->min_operands) {
    return refuse("'" + verb + "' needs " + (rule->min_operands == 1 && rule->max_operands == 1 ? "one" : "at least one") +
                  " operand",
                  verb);
  }
  if (command.operands.size() > rule->max_operands) {
    return refuse("'" + verb + "' takes " +
                  (rule->max_operands == 0 ? std::string("no operands") : "at most " + std::to_string(rule->max_operands)) +
                  "; got '" + command.operands[rule->max_operands] + "'",
                  verb);
  }
  return {command, {}, {}};
}

}  // namespace vorn::cli
