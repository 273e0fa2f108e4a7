// Fixtures of the HTML certificate tests: a record as the job runner builds it, the
// page options, and small text probes. Test code only.
#pragma once

#include <string>

#include "certificate/certificate_documents.hpp"
#include "util/json_text.hpp"

namespace vorn::testing {

// The annexure test builds its expected footer from this ID.
inline constexpr const char* kId = "VS-20260305-140709-A1B2C3D4E5F6";
// 64 hexadecimal digits, the length of a SHA-256 digest. The annexure test spells out the first 20
// of them.
inline constexpr const char* kSeal = "3f7a9c0e1b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e8b0d2f4a";

// Only the error, the status and the verification flag follow the status; the index changes
// nothing but the path. The sizes agree: 1536 bytes are 1.50 KB.
inline Json item_object(std::size_t index, const std::string& status) {
  return {{"error", status == "SUCCESS" ? Json(nullptr) : Json("Access denied")},
          {"passes_completed", 3},
          {"path", "/srv/data/report_" + std::to_string(index) + ".pdf"},
          {"pre_shred_hash", "9b74c9897bac770ffc029102a200c5de9b74c9897bac770ffc029102a200c5de"},
          {"size_bytes", 1536},
          {"size_formatted", "1.50 KB"},
          {"status", status},
          {"type", "file"},
          {"verification_passed", status == "SUCCESS"}};
}

// A record as the job runner builds it: on a record that is not SUCCESS, the first item failed.
inline SanitizationCertificate sample_certificate(std::size_t item_count, const std::string& status) {
  SanitizationCertificate c;
  c.certificate_id = kId;
  c.organization = "Enterprise IT Department";
  c.operator_name = "ann";
  c.hostname = "build-host";
  c.timestamp_started = "05 Mar 2026 14:07:01 UTC";
  c.timestamp_completed = "05 Mar 2026 14:07:09 UTC";
  c.sanitization_status = status;
  c.sanitization_standard = "NIST SP 800-88 Rev. 1";
  c.algorithm_name = "DoD 5220.22-M (3-Pass)";
  c.total_passes = 3;
  c.total_items = item_count;
  c.total_bytes = 1536 * item_count;
  // A fixed text that doesn't grow with item_count, so tests can expect 7.50 KB for any number of
  // items.
  c.total_size_formatted = "7.50 KB";
  // Three items on a failing record give 2 successful and 1 failed, which matches the single
  // FAILED item added below.
  c.successful_items = status == "SUCCESS" ? item_count : item_count - 1;
  c.failed_items = item_count - c.successful_items;
  c.duration_seconds = 8.25;
  c.storage_type = "NVME SSD";
  c.filesystem = "EXT4";
  c.mount_point = "/";
  c.compliance_statement = "Statement.";
  c.integrity_seal_sha256 = kSeal;
  // Even when the record is FAILED, only item 0 gets that status.
  for (std::size_t i = 0; i < item_count; ++i) {
    c.items.push_back(item_object(i, status != "SUCCESS" && i == 0 ? "FAILED" : "SUCCESS"));
  }
  return c;
}

// Sets the site address only; the host fallback test relies on the fallback name being left alone.
inline CertificatePageOptions test_options() {
  CertificatePageOptions options;
  options.vendor_site_url = "https://www.vorntech.example";
  return options;
}

// Tests that need other options call render_html_certificate directly.
inline std::string render(const SanitizationCertificate& c) { return render_html_certificate(c, test_options()); }

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts matches that don't overlap: "aa" is found twice in "aaaa". The part must not be empty,
// because the search moves on by its length.
inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The page's QR code drawing (the SVG inside the qr-box).
inline std::string qr_svg_of(const std::string& page) {
  // The page must hold the box with a drawing after it. The result starts just past the box's
  // opening tag, and the 6 added to the end takes in the closing svg tag.
  const auto box = page.find("<div class=\"qr-box\">");
  const auto start = box + std::string("<div class=\"qr-box\">").size();
  const auto end = page.find("</svg>", start);
  return page.substr(start, end + 6 - start);
}

}  // namespace vorn::testing
