// The server's own view of a request and a reply, independent of the HTTP library,
// so that routing and handlers can be driven without a socket.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

struct BoundedJson;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // exactly as sent: no decoding, no normalisation
  HeaderList headers;
  std::string body;
  // The body read as JSON, once (request_json.hpp); null until first needed.
  mutable std::shared_ptr<const BoundedJson> parsed_body;

  // The first header with this name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  // The target up to the first '?', and the text after it ("" when there is none).
  std::string_view path() const;
  std::string_view query() const;
};

// Makes a reply's body as it is written: each call appends the next piece to its
// argument and returns false once that was the last. Runs on the connection's thread,
// after the handler has returned.
using BodyPieces = std::function<bool(std::string&)>;

struct HttpReply {
  int status = 200;
  HeaderList headers;  // Content-Type and any other headers the reply kind carries
  std::string body;
  // When set, the body is sent from it in chunks instead of from `body`: for a reply
  // too big to hold whole.
  BodyPieces body_pieces;

  std::optional<std::string> header(std::string_view name) const;
};

}  // namespace vorn
