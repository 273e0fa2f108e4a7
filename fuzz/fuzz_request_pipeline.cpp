// The request pipeline below the socket on arbitrary requests. The input is text: a
// request line "METHOD TARGET", header lines "Name: value", an empty line, the body;
// "{TOKEN}" in a header value stands for this run's request token. The context is a
// sandbox: a temp data folder, headless dialogs, and a job state that is always
// running, so no request can start a shred or a free-space job; the update check
// (a child process reaching the network) is screened but not run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "app/data_folders.hpp"
#include "certificate/signing_identity.hpp"
#include "jobs/job_state.hpp"
#include "server/request_pipeline.hpp"
#include "server/route_table.hpp"

namespace {

constexpr std::string_view kToken = "abcdefghijklmnopqrstuvwxyz_ab";

const vorn::SharedJobState& job_state() {
  static const vorn::SharedJobState value = vorn::create_job_state();
  return value;
}

vorn::ServerContext& context() {
  static vorn::ServerContext value = [] {
    const std::string base = vorn::fuzzing::scratch_folder().string();
    const vorn::DataFolders folders = vorn::locate_data_folders(
        [base](const std::string& name) -> std::optional<std::string> {
          if (name == "XDG_DATA_HOME") return base;
          return std::nullopt;
        },
        base);
    vorn::ensure_data_folders(folders);
    vorn::ServerContext c;
    c.jobs = std::make_shared<vorn::JobControl>(folders, job_state());
    c.folders = folders;
    c.token = std::string(kToken);
    // The routes that sign, verify and export keys run as they do at a real start.
    c.signing = std::make_shared<const vorn::SigningIdentity>(
        vorn::load_signing_identity(folders.signing_key, folders.public_key));
    return c;
  }();
  return value;
}

vorn::SanitizationCertificate stored_certificate() {
  vorn::SanitizationCertificate c;
  c.certificate_id = "VS-20260305-140709-0A1B2C3D4E5F";
  c.sanitization_status = "SUCCESS";
  c.items.push_back(vorn::Json{{"path", "/tmp/a<b>&\"'.txt"}, {"status", "SUCCESS"}, {"size_bytes", 3}});
  return c;
}

// Every request meets the same state: a job running, one stored certificate.
void reset_state(vorn::JobState& state) {
  std::lock_guard guard(state.lock);
  state.is_running = true;
  state.vault.history = {stored_certificate()};
  state.vault.last_certificate = state.vault.history.front();
}

std::string_view take_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

vorn::HttpRequest parse_input(std::string_view text) {
  vorn::HttpRequest request;
  const std::string_view first = take_line(text);
  const std::size_t space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  if (space != std::string_view::npos) request.target = std::string(first.substr(space + 1));
  while (!text.empty()) {
    const std::string_view line = take_line(text);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string name(line.substr(0, colon));
    std::string value(colon == std::string_view::npos ? "" : line.substr(colon + 1));
    if (value.starts_with(' ')) value.erase(0, 1);
    for (std::size_t at; (at = value.find("{TOKEN}")) != std::string::npos;) value.replace(at, 7, kToken);
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  request.body = std::string(text);
  return request;
}

bool is_console_host(const vorn::HttpRequest& request) {
  std::optional<std::string> host = request.header("Host");
  if (!host) return false;
  for (char& c : *host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return *host == "127.0.0.1:8899" || *host == "localhost:8899";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::ServerContext& server = context();
  vorn::JobState& state = *job_state();
  reset_state(state);
  const vorn::HttpRequest request = parse_input(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string path(request.path());

  std::optional<vorn::HttpReply> reply = vorn::screen_request(server, request);
  if (!reply) {
    if (path == "/api/check-update") return 0;
    // Walks the user's home and /tmp for up to 2 s: too slow to run per input.
    if (path == "/api/privacy-scan") return 0;
    {
      std::lock_guard guard(state.lock);
      FUZZ_REQUIRE(state.is_running);  // the guard that keeps job starts refused
    }
    reply = vorn::handle_request(server, request);
    if (path == "/api/shred" || path == "/api/wipe-free-space") FUZZ_REQUIRE(reply->status == 409);
  }

  const int status = reply->status;
  // 400: a body or query a route reads strictly (language codes, volume and scan requests).
  FUZZ_REQUIRE(status == 200 || status == 400 || status == 403 || status == 404 || status == 409);
  if (!is_console_host(request)) FUZZ_REQUIRE(status == 403);
  const vorn::Route* route = vorn::find_route(path);
  if (route == nullptr) FUZZ_REQUIRE(status == 403 || status == 404);
  if (route != nullptr && vorn::route_needs_token(*route, request.method)) {
    const std::optional<std::string> token = request.header("X-CSRF-Token");
    if (!token || *token != kToken) FUZZ_REQUIRE(status == 403);
  }
  const std::optional<std::string> type = reply->header("Content-Type");
  FUZZ_REQUIRE(type.has_value());
  // A body made as it is written is checked whole; the server then sends only the pieces.
  std::string body = reply->body_pieces ? std::string() : reply->body;
  for (bool is_more = static_cast<bool>(reply->body_pieces); is_more;) is_more = reply->body_pieces(body);
  if (type->starts_with("application/json")) FUZZ_REQUIRE(vorn::parse_json_document(body).has_value());
  return 0;
}
