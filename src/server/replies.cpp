// Reply builders.
#include "server/replies.hpp"

#include "app/program_constants.hpp"

namespace vorn {

HttpReply json_reply(const Json& value) {
  HttpReply reply;
  reply.headers = {{"Content-Type", "application/json; charset=utf-8"},
                   {"Access-Control-Allow-Origin", console_origin(kControlPort)}};
  reply.body = to_compact_json(value);
  return reply;
}

HttpReply error_reply(std::string_view message) {
  return json_reply(Json{{"success", false}, {"error", std::string(message)}});
}

HttpReply not_found_reply() {
  HttpReply reply;
  reply.status = 404;
  reply.headers = {{"Content-Type", "text/plain; charset=UTF-8"}};
  reply.body = "Endpoint not found";
  return reply;
}

HttpReply token_refusal_reply() {
  HttpReply reply = error_reply("Missing or invalid security token");
  reply.status = 403;
  return reply;
}

HttpReply foreign_host_reply() {
  HttpReply reply = error_reply("Requests must be addressed to the local console");
  reply.status = 403;
  return reply;
}

HttpReply file_reply(std::string_view bytes, std::string_view content_type) {
  HttpReply reply;
  reply.headers = {{"Content-Type", std::string(content_type)}};
  reply.body = std::string(bytes);
  return reply;
}

}  // namespace vorn
