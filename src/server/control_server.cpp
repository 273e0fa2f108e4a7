// cpp-httplib glue: converts its requests to HttpRequest, screens them before the
// body is read, bounds the body, and serialises the handlers behind one mutex (bodies
// are read and parsed before it, on the connection's thread). Connections of other
// users never get this far (server/guarded_server.hpp).
#include "server/control_server.hpp"

#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <mutex>
#include <utility>

#include "app/leftover_files.hpp"
#include "app/program_constants.hpp"
#include "platform/platform.hpp"
#include "server/background_press.hpp"
#include "server/guarded_server.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/request_pipeline.hpp"
#include "server/route_table.hpp"
#include "util/secure_random.hpp"

namespace vorn {
namespace {

// A keep-alive connection holds a thread while it lives; threads are made as
// connections need them (200 pollers at once must not queue behind each other).
constexpr ConnectionLimits kConnectionLimits{512, 448, 1024};
constexpr time_t kKeepAliveSeconds = 2;
// The console polls every few hundred milliseconds: the library's default of 5 made it
// open a new connection every second or so.
constexpr std::size_t kRequestsPerConnection = 100;
// The whole request, head and body: a client trickling bytes is dropped after this.
constexpr time_t kRequestSeconds = 5;
// The whole reply: large certificate pages and ledgers over loopback take well under it.
constexpr time_t kReplySeconds = 60;
// Room for a job of a million paths of about 60 bytes each; the tree parsed from it is
// bounded separately (kMaxRequestJsonValues).
constexpr std::size_t kMaxBodyBytes = 64u << 20;

// Without the body: the library never holds one (bodies are read by serve_with_body).
HttpRequest to_request(const httplib::Request& source) {
  HttpRequest request;
  request.method = source.method;
  request.target = source.target;
  for (const auto& [name, value] : source.headers) request.headers.emplace_back(name, value);
  return request;
}

// The body is moved, not copied: a large certificate reply would otherwise be held
// twice until it is sent. Otherwise as Response::set_content.
void apply_reply(HttpReply&& reply, httplib::Response& response) {
  response.status = reply.status;
  std::string content_type;
  for (const auto& [name, value] : reply.headers) {
    if (name == "Content-Type") {
      content_type = value;
    } else {
      response.set_header(name, value);
    }
  }
  response.headers.erase("Content-Type");
  if (reply.body_pieces) {
    response.set_chunked_content_provider(
        content_type, [pieces = std::move(reply.body_pieces)](std::size_t, httplib::DataSink& sink) {
          try {
            std::string piece;
            bool is_more = true;
            run_in_background_press([&] {
              while (piece.empty() && is_more) is_more = pieces(piece);
            });
            if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
            if (!is_more) sink.done();
            return true;
          } catch (const std::exception&) {
            return false;  // the connection ends; a cut-short chunked body is never taken as whole
          }
        });
    return;
  }
  response.body = std::move(reply.body);
  response.set_header("Content-Type", content_type);
}

// Whether the request announces a body (a non-zero length or chunked transfer).
bool has_body_framing(const httplib::Request& request) {
  if (request.has_header("Transfer-Encoding")) return true;
  return request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0";
}

// The methods for which cpp-httplib reads the body before calling a handler.
bool library_reads_body(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

enum class AnnouncedLength { kFits, kTooLarge, kInvalid };

AnnouncedLength announced_length(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) return AnnouncedLength::kFits;
  const std::string length = request.get_header_value("Content-Length");
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), value);
  if (error == std::errc::result_out_of_range) return AnnouncedLength::kTooLarge;
  if (error != std::errc() || end != length.data() + length.size()) return AnnouncedLength::kInvalid;
  return value > kMaxBodyBytes ? AnnouncedLength::kTooLarge : AnnouncedLength::kFits;
}

HttpReply body_refusal(bool is_too_large) {
  HttpReply reply = error_reply(is_too_large ? "Refused: the request body is larger than " +
                                                   std::to_string(kMaxBodyBytes >> 20) + " MiB."
                                             : std::string("Refused: the request body could not be read."));
  reply.status = is_too_large ? 413 : 400;
  return reply;
}

// Ends the connection after this reply: the rest of the body is still unread.
void apply_closing_reply(HttpReply&& reply, httplib::Response& response) {
  apply_reply(std::move(reply), response);
  response.set_header("Connection", "close");
}

void write_line(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

void run_control_server(std::uint16_t port, std::shared_ptr<JobControl> jobs, DataFolders folders,
                        std::shared_ptr<DesktopDialogs> dialogs, std::shared_ptr<const SigningIdentity> signing,
                        bool is_quiet) {
  const std::string address = address_text(port);
  ServerContext context{std::move(jobs), std::move(folders),
                        random_text(system_random(), 29, "abcdefghijklmnopqrstuvwxyz_"), std::move(dialogs),
                        std::move(signing)};
  if (context.token.empty()) {
    write_line(stderr, "Failed to bind local server on " + address + ": no secure random source\n");
    return;
  }

  HttpReply foreign_user = error_reply("Refused: the connection comes from another user of this computer.");
  foreign_user.status = 403;
  HttpReply too_many = error_reply("Refused: too many connections from this user at once.");
  too_many.status = 503;
  HttpReply unknown_user = error_reply("Busy: the server could not check who is connecting; try again.");
  unknown_user.status = 503;
  GuardedServer server(kConnectionLimits, foreign_user, too_many, unknown_user);
  server.set_socket_options([](socket_t socket) { platform::configure_listen_socket(socket); });
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(kRequestsPerConnection);
  server.set_read_timeout(kRequestSeconds, 0);
  server.set_write_timeout(kReplySeconds, 0);
  // A reply goes out in more than one write; with Nagle's algorithm the last one waits
  // for the client's delayed acknowledgement, about 40 ms for every status poll.
  server.set_tcp_nodelay(true);

  std::mutex handler_lock;
  const auto dispatch = [&context, &handler_lock](const HttpRequest& request, httplib::Response& response) {
    HttpReply reply;
    try {
      parse_body_ahead(request);
      if (std::optional<HttpReply> refusal = oversized_json_refusal(request)) {
        reply = *std::move(refusal);
      } else if (const Route* route = find_route(request.path()); route != nullptr && route->runs_unlocked) {
        run_in_background_press([&] { reply = handle_request(context, request); });
      } else {
        std::lock_guard one_at_a_time(handler_lock);
        reply = handle_request(context, request);
      }
    } catch (const std::exception& error) {
      // Handlers report expected failures themselves; this is out of memory and the like.
      reply = error_reply(std::string("Internal error: ") + error.what());
      reply.status = 500;
    }
    apply_reply(std::move(reply), response);
  };

  // Runs before the library reads any body. Refusals end here, so a request without
  // the token, or announcing too large a body, never has its body read. Requests
  // whose body the library would not read (no length given, or a method it never
  // reads a body for) are answered here too, with an empty body. Either way an unread
  // body must not be taken for the next request on the connection, so such replies
  // close it.
  server.set_pre_routing_handler([&context, dispatch](const httplib::Request& request,
                                                      httplib::Response& response) {
    HttpRequest head = to_request(request);
    const bool has_unread_body = has_body_framing(request);
    if (std::optional<HttpReply> refusal = screen_request(context, head)) {
      apply_reply(std::move(*refusal), response);
      if (has_unread_body) response.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (const AnnouncedLength length = announced_length(request); length != AnnouncedLength::kFits) {
      apply_closing_reply(body_refusal(length == AnnouncedLength::kTooLarge), response);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (has_unread_body && library_reads_body(request.method)) return httplib::Server::HandlerResponse::Unhandled;
    dispatch(head, response);
    if (has_unread_body) response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  // Bodies are read here, up to the cap: a chunked or compressed body announces no
  // length the screening above could refuse.
  const auto serve_with_body = [dispatch](const httplib::Request& request, httplib::Response& response,
                                          const httplib::ContentReader& read_content) {
    HttpRequest full = to_request(request);
    bool is_too_large = false;
    bool is_complete = false;
    try {
      is_complete = read_content([&full, &is_too_large](const char* data, std::size_t size) {
        is_too_large = full.body.size() + size > kMaxBodyBytes;
        if (!is_too_large) full.body.append(data, size);
        return !is_too_large;
      });
    } catch (const std::exception&) {
      is_complete = false;  // e.g. a multipart body, which no route takes
    }
    if (!is_complete) return apply_closing_reply(body_refusal(is_too_large), response);
    dispatch(full, response);
  };
  const auto serve = [dispatch](const httplib::Request& request, httplib::Response& response) {
    dispatch(to_request(request), response);
  };
  // The method is ignored by routing: every method the library knows reaches a handler.
  const std::string any_path = "[\\s\\S]*";
  server.Get(any_path, serve);
  server.Options(any_path, serve);
  server.Post(any_path, serve_with_body);
  server.Put(any_path, serve_with_body);
  server.Patch(any_path, serve_with_body);
  server.Delete(any_path, serve_with_body);

  if (!server.bind_to_port(kLoopbackAddress, port) || !server.widen_listen_backlog()) {
    write_line(stderr, "Failed to bind local server on " + address + ": " + platform::last_error_text() + "\n");
    return;
  }
  // Only now: holding the port proves no other instance is writing these files.
  (void)remove_leftover_files(context.folders);
  if (!is_quiet) write_line(stdout, "[Vorn Shredder Native] Embedded core active on http://" + address + "\n");
  server.listen_after_bind();
}

}  // namespace vorn
