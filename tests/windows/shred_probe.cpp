// Runs one shred job through the program on 127.0.0.1:8899 from a Windows process, for
// the Windows check under Wine (a Linux client is refused as another user there): the
// Host check, the token from /api/csrf, the operator's name saved in the settings, POST
// /api/shred, /api/status until the job has ended, then the signed certificate. Writes
// the certificate file, its signature, its page, its ledger and the installation's
// public key into OUT_FOLDER for Linux tools to check, and prints "done <id>", or
// "fail <what>" with exit status 1.
//
// Usage: shred_probe.exe OUT_FOLDER TARGET...
// First: it brings winsock2.h, which must come before windows.h.
#include "probe_client.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using probe::fail;
using probe::Json;

bool save(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The arguments as UTF-8: main's argv is in the ANSI code page, which cannot carry
// every name a target may have.
std::vector<std::string> utf8_arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    arguments.push_back(std::move(text));
  }
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

}  // namespace

int main() {
  const std::vector<std::string> arguments = utf8_arguments();
  if (arguments.size() < 3) return fail("usage: shred_probe.exe OUT_FOLDER TARGET...");
  const std::string out_folder = arguments[1];
  const std::vector<std::string> targets(arguments.begin() + 2, arguments.end());
  probe::Client probe;
  httplib::Client& client = probe.http;
  const httplib::Headers& headers = probe.headers;
  try {
    if (!probe.take_token()) return fail("GET /api/csrf");

    // The Host check: a page of another site that reached the port is refused.
    const httplib::Headers foreign = {{"Host", "attacker.example:8899"}};
    const auto refused = client.Get("/api/status", foreign);
    if (!refused || refused->status == 200) return fail("a request naming another host was answered");
    if (auto failure = probe.start("/api/settings", {{"operator_name", "Wine Operator"}})) return fail(*failure);

    if (auto failure = probe.start("/api/shred", {{"paths", targets}, {"algorithm", "dod_3pass"}})) return fail(*failure);
    std::string why;
    if (!probe.wait_until_idle(std::chrono::seconds(120), why)) return fail(why);

    const auto record = client.Get("/api/certificate/json", headers);
    if (!record || record->status != 200) return fail("GET /api/certificate/json");
    const std::string id = Json::parse(record->body).at("certificate_id").get<std::string>();
    const auto file = client.Get("/api/certificate/file?id=" + id, headers);
    const auto signature = client.Get("/api/certificate/signature?id=" + id, headers);
    const auto key = client.Get("/api/signing-key/download", headers);
    if (!file || file->status != 200 || !signature || signature->status != 200 || !key || key->status != 200) {
      return fail("the certificate, its signature or the public key was not served");
    }
    const auto page = client.Get("/api/certificate/html?id=" + id, headers);
    const auto ledger = client.Get("/api/certificate/csv?id=" + id, headers);
    if (!page || page->status != 200 || !ledger || ledger->status != 200) {
      return fail("the certificate's page or ledger was not served");
    }
    if (!save(out_folder + "\\certificate.json", file->body) ||
        !save(out_folder + "\\certificate.sig", signature->body) || !save(out_folder + "\\public.pem", key->body) ||
        !save(out_folder + "\\certificate.html", page->body) || !save(out_folder + "\\certificate.csv", ledger->body)) {
      return fail("cannot write into " + out_folder);
    }
    std::printf("done %s\n", id.c_str());
    return 0;
  } catch (const Json::exception& error) {
    return fail(std::string("unreadable reply: ") + error.what());
  }
}
