// Runs one shred job through the program on 127.0.0.1:8899 from a Windows process, for
// the Windows check under Wine (a Linux client is refused as another user there): the
// token from /api/csrf, POST /api/shred, /api/status until the job has ended, then the
// signed certificate. Writes the certificate file, its signature and the installation's
// public key into OUT_FOLDER for Linux tools to check, and prints "done <id>", or
// "fail <what>" with exit status 1.
//
// Usage: shred_probe.exe OUT_FOLDER TARGET...
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

int fail(const std::string& what) {
  std::printf("fail %s\n", what.c_str());
  return 1;
}

bool save(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: shred_probe.exe OUT_FOLDER TARGET...");
  const std::string out_folder = argv[1];
  const std::vector<std::string> targets(argv + 2, argv + argc);
  httplib::Client client("127.0.0.1", 8899);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  httplib::Headers headers = {{"Host", "127.0.0.1:8899"}};
  try {
    const auto csrf = client.Get("/api/csrf", headers);
    if (!csrf || csrf->status != 200) return fail("GET /api/csrf");
    headers.emplace("X-CSRF-Token", Json::parse(csrf->body).at("csrf_token").get<std::string>());

    const Json job = {{"paths", targets}, {"algorithm", "dod_3pass"}};
    const auto started = client.Post("/api/shred", headers, job.dump(), "application/json");
    if (!started || started->status != 200) {
      return fail("POST /api/shred: " + (started ? std::to_string(started->status) + " " + started->body : "no answer"));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      const auto status = client.Get("/api/status", headers);
      if (!status || status->status != 200) return fail("GET /api/status");
      if (!Json::parse(status->body).at("is_running").get<bool>()) break;
      if (std::chrono::steady_clock::now() > deadline) return fail("the job did not end in 120 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    const auto record = client.Get("/api/certificate/json", headers);
    if (!record || record->status != 200) return fail("GET /api/certificate/json");
    const std::string id = Json::parse(record->body).at("certificate_id").get<std::string>();
    const auto file = client.Get("/api/certificate/file?id=" + id, headers);
    const auto signature = client.Get("/api/certificate/signature?id=" + id, headers);
    const auto key = client.Get("/api/signing-key/download", headers);
    if (!file || file->status != 200 || !signature || signature->status != 200 || !key || key->status != 200) {
      return fail("the certificate, its signature or the public key was not served");
    }
    if (!save(out_folder + "\\certificate.json", file->body) ||
        !save(out_folder + "\\certificate.sig", signature->body) || !save(out_folder + "\\public.pem", key->body)) {
      return fail("cannot write into " + out_folder);
    }
    std::printf("done %s\n", id.c_str());
    return 0;
  } catch (const Json::exception& error) {
    return fail(std::string("unreadable reply: ") + error.what());
  }
}
