// Runs one free-space wipe through the program on 127.0.0.1:8899 from a Windows
// process, for the Windows check under Wine: the token from /api/csrf, POST
// /api/wipe-free-space, /api/status until the job has ended. Prints "done <outcome>
// <bytes written> <status text>" (the outcome as /api/status gives it: complete,
// partial, ...), or "fail <what>" with exit status 1.
//
// Usage: free_space_probe.exe FOLDER
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Json = nlohmann::json;

int fail(const std::string& what) {
  std::printf("fail %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: free_space_probe.exe FOLDER");
  httplib::Client client("127.0.0.1", 8899);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  httplib::Headers headers = {{"Host", "127.0.0.1:8899"}};
  try {
    const auto csrf = client.Get("/api/csrf", headers);
    if (!csrf || csrf->status != 200) return fail("GET /api/csrf");
    headers.emplace("X-CSRF-Token", Json::parse(csrf->body).at("csrf_token").get<std::string>());
    const Json job = {{"mount_point", argv[1]}};
    const auto started = client.Post("/api/wipe-free-space", headers, job.dump(), "application/json");
    if (!started || started->status != 200) {
      return fail("POST /api/wipe-free-space: " +
                  (started ? std::to_string(started->status) + " " + started->body : "no answer"));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;) {
      const auto status = client.Get("/api/status", headers);
      if (!status || status->status != 200) return fail("GET /api/status");
      const Json now = Json::parse(status->body);
      if (!now.at("is_running").get<bool>()) {
        std::printf("done %s %llu %s\n", now.at("fill_outcome").get<std::string>().c_str(),
                    static_cast<unsigned long long>(now.at("bytes_written").get<std::uint64_t>()),
                    now.at("current_status").get<std::string>().c_str());
        return 0;
      }
      if (std::chrono::steady_clock::now() > deadline) return fail("the wipe did not end in 300 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  } catch (const Json::exception& error) {
    return fail(std::string("unreadable reply: ") + error.what());
  }
}
