// What the Windows clients of the check under Wine share: a client of the program on
// 127.0.0.1:8899 that names the host it expects, the form of their failures, the
// console's token, and waiting for a job to end.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace probe {

using Json = nlohmann::json;

// Prints "fail <what>"; the exit status of a failed check.
inline int fail(const std::string& what) {
  std::printf("fail %s\n", what.c_str());
  return 1;
}

struct Client {
  httplib::Client http{"127.0.0.1", 8899};
  httplib::Headers headers = {{"Host", "127.0.0.1:8899"}};

  Client() {
    http.set_connection_timeout(5);
    http.set_read_timeout(30);
  }

  // Adds the console's token to the headers; false when it is not served.
  bool take_token() {
    const auto csrf = http.Get("/api/csrf", headers);
    if (!csrf || csrf->status != 200) return false;
    headers.emplace("X-CSRF-Token", Json::parse(csrf->body).at("csrf_token").get<std::string>());
    return true;
  }

  // POSTs `body` to `route`; the failure's text, or nothing when it was taken (200).
  std::optional<std::string> start(const std::string& route, const Json& body) {
    const auto started = http.Post(route, headers, body.dump(), "application/json");
    if (started && started->status == 200) return std::nullopt;
    return "POST " + route + ": " + (started ? std::to_string(started->status) + " " + started->body : "no answer");
  }

  // The status once no job runs; nothing (and `why` says so) when it cannot be read or
  // the job runs past `limit`.
  std::optional<Json> wait_until_idle(std::chrono::seconds limit, std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto status = http.Get("/api/status", headers);
      if (!status || status->status != 200) {
        why = "GET /api/status";
        return std::nullopt;
      }
      Json now = Json::parse(status->body);
      if (!now.at("is_running").get<bool>()) return now;
      if (std::chrono::steady_clock::now() > deadline) {
        why = "the job did not end in " + std::to_string(limit.count()) + " s";
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
};

}  // namespace probe
