// How a scanned entry travels from a scan reply to a shred request: its identity as
// text ("device:inode", decimal, so no 64-bit number is rounded by the console's
// JavaScript) and the folder it was found beneath.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/shred_types.hpp"
#include "server/http_types.hpp"
#include "util/json_text.hpp"

namespace vorn {

std::string identity_text(const platform::FileIdentity& identity);
std::optional<platform::FileIdentity> parse_identity_text(std::string_view text);

// The "pins" member of a shred body: [{"path", "beneath", "identity"}], each for one of
// `paths` and with `beneath` a proper ancestor of its path; the refusal otherwise.
std::variant<std::vector<TargetPin>, HttpReply> read_target_pins(const Json& body,
                                                                 const std::vector<std::string>& paths);

}  // namespace vorn
