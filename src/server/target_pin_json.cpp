#include "server/target_pin_json.hpp"

#include <charconv>
#include <set>

#include "platform/path_text.hpp"
#include "server/replies.hpp"

namespace vorn {
namespace {

HttpReply refusal(std::string_view message) {
  HttpReply reply = error_reply(message);
  reply.status = 400;
  return reply;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// On whole components, the folder absolute as this system reads paths: "/x" here, a
// drive on Windows, where the scan's pins start from a drive's root ("C:/") as well.
bool is_below(const std::string& path, const std::string& folder) {
  if (!platform::is_absolute_path_text(folder) || path.size() <= folder.size() || !path.starts_with(folder)) {
    return false;
  }
  return folder.ends_with('/') || path[folder.size()] == '/';
}

const std::string* string_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::string identity_text(const platform::FileIdentity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

std::optional<platform::FileIdentity> parse_identity_text(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto device = parse_number(text.substr(0, colon));
  const auto inode = parse_number(text.substr(colon + 1));
  if (!device || !inode) return std::nullopt;
  return platform::FileIdentity{*device, *inode};
}

std::variant<std::vector<TargetPin>, HttpReply> read_target_pins(const Json& body,
                                                                 const std::vector<std::string>& paths) {
  std::vector<TargetPin> pins;
  if (!body.is_object()) return pins;
  const auto member = body.find("pins");
  if (member == body.end()) return pins;
  if (!member->is_array()) return refusal("Refused: \"pins\" must be an array of {\"path\", \"beneath\", \"identity\"}.");
  const std::set<std::string> queued(paths.begin(), paths.end());
  std::set<std::string> pinned;
  for (const Json& entry : *member) {
    const std::string* path = entry.is_object() ? string_of(entry, "path") : nullptr;
    const std::string* beneath = entry.is_object() ? string_of(entry, "beneath") : nullptr;
    const std::string* identity = entry.is_object() ? string_of(entry, "identity") : nullptr;
    if (path == nullptr || beneath == nullptr || identity == nullptr) {
      return refusal("Refused: each pin must be {\"path\", \"beneath\", \"identity\"}, all strings.");
    }
    const std::optional<platform::FileIdentity> parsed = parse_identity_text(*identity);
    if (!parsed) return refusal("Refused: a pin's \"identity\" must read \"device:inode\".");
    if (queued.count(*path) == 0) return refusal("Refused: a pin names a path that is not among \"paths\".");
    if (!is_below(*path, *beneath)) return refusal("Refused: a pin's \"beneath\" must be a folder that holds its path.");
    if (!pinned.insert(*path).second) return refusal("Refused: a path is pinned twice.");
    pins.push_back(TargetPin{*path, *beneath, *parsed});
  }
  return pins;
}

}  // namespace vorn
