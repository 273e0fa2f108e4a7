// cpp-httplib glue: converts its requests to HttpRequest, screens them before the
// body is read, and serialises the handlers behind one mutex.
#include "server/control_server.hpp"

#include <httplib.h>

#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>

#include "app/leftover_files.hpp"
#include "app/program_constants.hpp"
#include "platform/peer_user.hpp"
#include "platform/platform.hpp"
#include "server/connection_server.hpp"
#include "server/replies.hpp"
#include "server/request_pipeline.hpp"
#include "util/secure_random.hpp"

namespace vorn {
namespace {

// Each keep-alive connection holds a library thread while it lives: enough threads
// that the console's connections and many pollers never queue behind each other
// (16 let 50 pollers wait seconds); handlers still run one at a time.
constexpr std::size_t kConnectionThreads = 64;
constexpr time_t kKeepAliveSeconds = 2;
constexpr time_t kReadTimeoutSeconds = 5;

HttpRequest to_request(const httplib::Request& source, bool with_body) {
  HttpRequest request;
  request.method = source.method;
  request.target = source.target;
  for (const auto& [name, value] : source.headers) request.headers.emplace_back(name, value);
  if (with_body) request.body = source.body;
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
  response.body = std::move(reply.body);
  response.headers.erase("Content-Type");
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

// Any local user can reach 127.0.0.1; only the operator's own processes are served.
bool is_from_operator(const httplib::Request& request) {
  return platform::is_connection_from_same_user({request.remote_addr, static_cast<std::uint16_t>(request.remote_port),
                                                 request.local_addr, static_cast<std::uint16_t>(request.local_port)});
}

void write_line(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

void run_control_server(std::uint16_t port, SharedJobState job_state, DataFolders folders,
                        std::shared_ptr<DesktopDialogs> dialogs) {
  const std::string address = address_text(port);
  ServerContext context{std::move(job_state), std::move(folders),
                        random_text(system_random(), 29, "abcdefghijklmnopqrstuvwxyz_"), std::move(dialogs)};
  if (context.token.empty()) {
    write_line(stderr, "Failed to bind local server on " + address + ": no secure random source\n");
    return;
  }

  ConnectionServer server;  // answers pipelined requests (see connection_server.hpp)
  server.new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
  server.set_socket_options([](socket_t socket) { platform::configure_listen_socket(socket); });
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  // A reply goes out in more than one write; with Nagle's algorithm the last one waits
  // for the client's delayed acknowledgement, about 40 ms for every status poll.
  server.set_tcp_nodelay(true);

  std::mutex handler_lock;
  const auto dispatch = [&context, &handler_lock](const HttpRequest& request, httplib::Response& response) {
    HttpReply reply;
    try {
      std::lock_guard one_at_a_time(handler_lock);
      reply = handle_request(context, request);
    } catch (const std::exception& error) {
      // Handlers report expected failures themselves; this is out of memory and the like.
      reply = error_reply(std::string("Internal error: ") + error.what());
      reply.status = 500;
    }
    apply_reply(std::move(reply), response);
  };

  // Runs before the library reads any body. Refusals end here, so a request without
  // the token never has its body read. Requests whose body the library would not
  // read (no length given, or a method it never reads a body for) are answered here
  // too, with an empty body. Either way an unread body must not be taken for the next
  // request on the connection, so such replies close it.
  server.set_pre_routing_handler([&context, dispatch](const httplib::Request& request,
                                                      httplib::Response& response) {
    HttpRequest head = to_request(request, false);
    const bool has_unread_body = has_body_framing(request);
    if (!is_from_operator(request)) {
      HttpReply refusal = error_reply("Refused: the connection comes from another user of this computer.");
      refusal.status = 403;
      apply_reply(std::move(refusal), response);
      response.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (std::optional<HttpReply> refusal = screen_request(context, head)) {
      apply_reply(std::move(*refusal), response);
      if (has_unread_body) response.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (has_unread_body && library_reads_body(request.method)) return httplib::Server::HandlerResponse::Unhandled;
    dispatch(head, response);
    if (has_unread_body) response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  const auto serve = [dispatch](const httplib::Request& request, httplib::Response& response) {
    dispatch(to_request(request, true), response);
  };
  // The method is ignored by routing: every method the library knows reaches `serve`.
  const std::string any_path = "[\\s\\S]*";
  server.Get(any_path, serve);
  server.Post(any_path, serve);
  server.Put(any_path, serve);
  server.Patch(any_path, serve);
  server.Delete(any_path, serve);
  server.Options(any_path, serve);

  if (!server.bind_to_port(kLoopbackAddress, port)) {
    write_line(stderr, "Failed to bind local server on " + address + ": " + platform::last_error_text() + "\n");
    return;
  }
  // Only now: holding the port proves no other instance is writing these files.
  (void)remove_leftover_files(context.folders);
  write_line(stdout, "[Vorn Shredder Native] Embedded core active on http://" + address + "\n");
  server.listen_after_bind();
}

}  // namespace vorn
