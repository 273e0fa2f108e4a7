// The reply kinds every route uses, built in one place so status codes and headers
// never drift between handlers.
#pragma once

#include <string>
#include <string_view>

#include "server/http_types.hpp"
#include "util/json_text.hpp"

namespace vorn {

// 200, compact JSON, readable only by the console's own origin.
HttpReply json_reply(const Json& value);
// 200 {"error": message, "success": false}
HttpReply error_reply(std::string_view message);
// 404 "Endpoint not found" as plain text.
HttpReply not_found_reply();
// 403 with an error reply: missing or wrong request token.
HttpReply token_refusal_reply();
// 403 with an error reply: the Host header names another origin.
HttpReply foreign_host_reply();
HttpReply file_reply(std::string_view bytes, std::string_view content_type);

}  // namespace vorn
