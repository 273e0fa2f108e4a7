// Runs one free-space wipe through the program on 127.0.0.1:8899 from a Windows
// process, for the Windows check under Wine: the token from /api/csrf, POST
// /api/wipe-free-space, /api/status until the job has ended. Prints "done <outcome>
// <bytes written> <status text>" (the outcome as /api/status gives it: complete,
// partial, ...), or "fail <what>" with exit status 1.
//
// Usage: free_space_probe.exe FOLDER
#include <cstdint>
#include <cstdio>

#include "probe_client.hpp"

int main(int argc, char** argv) {
  using probe::fail;
  if (argc != 2) return fail("usage: free_space_probe.exe FOLDER");
  probe::Client client;
  try {
    if (!client.take_token()) return fail("GET /api/csrf");
    if (auto refused = client.start("/api/wipe-free-space", {{"mount_point", argv[1]}})) return fail(*refused);
    std::string why;
    const std::optional<probe::Json> now = client.wait_until_idle(std::chrono::seconds(300), why);
    if (!now) return fail(why);
    std::printf("done %s %llu %s\n", now->at("fill_outcome").get<std::string>().c_str(),
                static_cast<unsigned long long>(now->at("bytes_written").get<std::uint64_t>()),
                now->at("current_status").get<std::string>().c_str());
    return 0;
  } catch (const probe::Json::exception& error) {
    return fail(std::string("unreadable reply: ") + error.what());
  }
}
