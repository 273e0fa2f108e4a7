// The HTTP side of the command line, through the same library the server uses.
#include "cli/console_client.hpp"

#include <httplib.h>

#include <cctype>

#include "app/program_constants.hpp"

namespace vorn::cli {

struct ConsoleClient::Connection {
  explicit Connection(std::uint16_t port) : client(kLoopbackAddress, port), host(address_text(port)) {
    client.set_connection_timeout(5, 0);
    // A big record's documents take seconds to make; a status reply takes milliseconds.
    client.set_read_timeout(600, 0);
    client.set_keep_alive(true);
  }
  httplib::Client client;
  std::string host;
};

ConsoleClient::ConsoleClient(std::uint16_t port) : connection_(std::make_unique<Connection>(port)) {}
ConsoleClient::~ConsoleClient() = default;

std::string Reply::error_text() const {
  if (json && json->is_object()) {
    if (const auto found = json->find("error"); found != json->end() && found->is_string()) {
      return found->get<std::string>();
    }
  }
  return body;
}

bool ConsoleClient::is_reachable() { return send(false, "/api/info", {}).status != 0; }

Reply ConsoleClient::get(const std::string& target) { return send(false, target, {}); }

Reply ConsoleClient::post(const std::string& target, const Json& body) {
  if (token_.empty()) {
    const Reply reply = get("/api/csrf");
    if (reply.json && reply.json->is_object()) token_ = reply.json->value("csrf_token", std::string());
    if (token_.empty()) {
      if (reply.status == 0 || reply.status >= 400) return reply;
      return Reply{0, "the program handed out no request token", std::nullopt};
    }
  }
  return send(true, target, to_compact_json(body));
}

Reply ConsoleClient::send(bool is_post, const std::string& target, const std::string& body) {
  // The server refuses any Host but its own loopback address.
  httplib::Headers headers{{"Host", connection_->host}};
  if (is_post) headers.emplace("X-CSRF-Token", token_);
  httplib::Result result = is_post ? connection_->client.Post(target, headers, body, "application/json")
                                   : connection_->client.Get(target, headers);
  Reply reply;
  if (!result) {
    reply.body = "no reply from the program on " + connection_->host + " (" + httplib::to_string(result.error()) + ")";
    return reply;
  }
  reply.status = result->status;
  reply.body = std::move(result->body);
  reply.json = parse_json_document(reply.body);
  return reply;
}

std::string query_text(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const auto& [name, value] : members) {
    if (!text.empty()) text += '&';
    text += name;
    text += '=';
    for (const unsigned char c : value) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        text += static_cast<char>(c);
      } else {
        text += '%';
        text += kHex[c >> 4];
        text += kHex[c & 15];
      }
    }
  }
  return text;
}

}  // namespace vorn::cli
