// Runs the privacy cleaner through the program on 127.0.0.1:8899 from a Windows
// process, for the Windows check under Wine: POST /api/privacy-scan, then a shred job of
// the scan's item whose name is NAME, sent with its pins as the console sends them.
// Writes the scan's reply to OUT_FOLDER\scan.json for Linux tools to check, and prints
// "done <item path>", or "fail <what>" with exit status 1.
//
// Usage: privacy_probe.exe OUT_FOLDER NAME
// First: it brings winsock2.h, which must come before windows.h.
#include "probe_client.hpp"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return probe::fail("usage: privacy_probe.exe OUT_FOLDER NAME");
  const std::string out_folder = argv[1];
  const std::string name = argv[2];
  probe::Client probe;
  try {
    if (!probe.take_token()) return probe::fail("GET /api/csrf");
    const auto scan = probe.http.Post("/api/privacy-scan", probe.headers, "{}", "application/json");
    if (!scan || scan->status != 200) return probe::fail("POST /api/privacy-scan");
    std::ofstream(out_folder + "\\scan.json", std::ios::binary) << scan->body;

    const probe::Json reply = probe::Json::parse(scan->body);
    const probe::Json* found = nullptr;
    for (const probe::Json& item : reply.at("items")) {
      const std::string path = item.at("path").get<std::string>();
      if (path.size() > name.size() && path.ends_with("/" + name)) found = &item;
    }
    if (found == nullptr) return probe::fail("the scan did not list " + name);
    const std::string path = found->at("path").get<std::string>();
    if (auto failure = probe.start("/api/shred", {{"paths", {path}}, {"pins", found->at("pins")}})) {
      return probe::fail(*failure);
    }
    std::string why;
    if (!probe.wait_until_idle(std::chrono::seconds(120), why)) return probe::fail(why);
    std::printf("done %s\n", path.c_str());
    return 0;
  } catch (const probe::Json::exception& error) {
    return probe::fail(std::string("unreadable reply: ") + error.what());
  }
}
