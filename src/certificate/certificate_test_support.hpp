// Test helpers shared by the certificate and runner tests (header-only, so the build's
// *_test.cpp pattern needs no exception): a filled-in sample record, a temporary
// folder that removes itself, and a way to ask Python about our output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "certificate/certificate_record.hpp"
#include "util/secure_random.hpp"

namespace vorn::testing {

// A complete record with two items whose members were set out of order.
inline SanitizationCertificate sample_certificate(
    const std::string& certificate_id = "VS-20260305-140709-0A1B2C3D4E5F") {
  SanitizationCertificate c;
  c.certificate_id = certificate_id;
  c.organization = "Acme \"Data\" Ltd";
  c.operator_name = "ann";
  c.client_company = "Acme";
  c.client_address = "1 Road\nTown";
  c.client_contact = "it@acme.example";
  c.client_notes = "ticket\t42 \x01 caf\xC3\xA9";
  c.hostname = "box";
  c.timestamp_started = "05 Mar 2026 14:07:06 UTC";
  c.timestamp_completed = "05 Mar 2026 14:07:09 UTC";
  c.sanitization_status = "PARTIAL_FAILURE";
  c.sanitization_standard = "NIST SP 800-88 Rev. 1";
  c.algorithm_name = "NIST Clear";
  c.total_passes = 1;
  c.total_items = 2;
  c.total_bytes = 1536;
  c.total_size_formatted = "1.50 KB";
  c.successful_items = 1;
  c.failed_items = 1;
  c.duration_seconds = 3.0;
  c.storage_type = "NVME SSD";
  c.filesystem = "EXT4";
  c.mount_point = "/";
  c.compliance_statement = "Sanitization completed with warnings: 1 item(s) failed or were skipped.";
  c.integrity_seal_sha256 = std::string(64, 'a');
  Json first;
  first["verification_passed"] = true;
  first["type"] = "file";
  first["status"] = "SUCCESS";
  first["size_formatted"] = "1.50 KB";
  first["size_bytes"] = 1536;
  first["pre_shred_hash"] = std::string(64, 'b');
  first["path"] = "C:\\Users\\ann\\r\xC3\xA9sum\xC3\xA9.docx";
  first["passes_completed"] = 1;
  first["error"] = nullptr;
  Json second = first;
  second["path"] = "/tmp/x";
  second["status"] = "FAILED";
  second["error"] = "Cannot open file for writing: Permission denied";
  c.items = {first, second};
  return c;
}

class TempFolder {
 public:
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("vorn_test_" + random_text(system_random(), 12, "abcdefghijklmnopqrstuvwxyz0123456789"));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
};

inline void write_text_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

inline std::string read_text_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs /usr/bin/python3 with `script` and the file `input` as its one argument and
// returns what the script printed. Adds a test failure when python3 fails.
inline std::string run_python(const std::string& script, const std::filesystem::path& input) {
  TempFolder folder;
  const std::filesystem::path script_file = folder.path() / "check.py";
  write_text_file(script_file, script);
  const std::string command = "/usr/bin/python3 '" + script_file.string() + "' '" + input.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start python3";
    return {};
  }
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "python3 failed on " << input << ": " << output;
  return output;
}

}  // namespace vorn::testing
