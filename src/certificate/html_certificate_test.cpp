#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/embedded_assets.hpp"
#include "certificate/certificate_documents.hpp"
#include "certificate/document_test_support.hpp"

namespace vorn {
namespace {

constexpr const char* kId = "VS-20260305-140709-A1B2C3D4E5F6";
constexpr const char* kSeal = "3f7a9c0e1b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e8b0d2f4a";

Json item_object(std::size_t index, const std::string& status) {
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
SanitizationCertificate sample_certificate(std::size_t item_count, const std::string& status) {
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
  c.total_size_formatted = "7.50 KB";
  c.successful_items = status == "SUCCESS" ? item_count : item_count - 1;
  c.failed_items = item_count - c.successful_items;
  c.duration_seconds = 8.25;
  c.storage_type = "NVME SSD";
  c.filesystem = "EXT4";
  c.mount_point = "/";
  c.compliance_statement = "Statement.";
  c.integrity_seal_sha256 = kSeal;
  for (std::size_t i = 0; i < item_count; ++i) {
    c.items.push_back(item_object(i, status != "SUCCESS" && i == 0 ? "FAILED" : "SUCCESS"));
  }
  return c;
}

CertificatePageOptions test_options() {
  CertificatePageOptions options;
  options.vendor_site_url = "https://www.vorntech.example";
  return options;
}

std::string render(const SanitizationCertificate& c) { return render_html_certificate(c, test_options()); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The page's QR code drawing (the SVG inside the qr-box).
std::string qr_svg_of(const std::string& page) {
  const auto box = page.find("<div class=\"qr-box\">");
  const auto start = box + std::string("<div class=\"qr-box\">").size();
  const auto end = page.find("</svg>", start);
  return page.substr(start, end + 6 - start);
}

TEST(HtmlCertificate, LayoutFollowsTheNumberOfItems) {
  for (std::size_t n : {0u, 1u, 2u, 5u, 6u, 7u}) {
    for (const char* status : {"SUCCESS", "PARTIAL_FAILURE", "FAILED"}) {
      SCOPED_TRACE(std::to_string(n) + " items, " + status);
      const std::string page = render(sample_certificate(n, status));
      EXPECT_EQ(contains(page, "No individual file items itemized (e.g. Volume or Free Disk Space Sanitization)."),
                n == 0);
      EXPECT_EQ(contains(page, "<b>Sanitization State:</b>"), n == 1);
      EXPECT_EQ(contains(page, "<th>Target File Path</th>"), n >= 2 && n <= 5);
      EXPECT_EQ(count_of(page, "<tr><td>📄 /srv/data/report_"), n >= 2 && n <= 5 ? n : 0);
      EXPECT_EQ(contains(page, "ANNEXURE A"), n >= 6);
      EXPECT_EQ(contains(page, "<div class=\"cert-frame annex-frame\">"), n >= 6);
      if (n >= 6) {
        EXPECT_TRUE(contains(page, "📁 /srv/data/report_0.pdf (and " + std::to_string(n - 1) + " nested items)"));
        EXPECT_TRUE(contains(page, "<strong>" + std::to_string(n) +
                                       (std::string(status) == "SUCCESS" ? " sanitized" : " listed") +
                                       " objects (7.50 KB)</strong>"));
        for (std::size_t k = 1; k <= n; ++k) {
          EXPECT_TRUE(contains(page, "<tr><td>" + std::to_string(k) + "</td><td>/srv/data/report_" +
                                         std::to_string(k - 1) + ".pdf"));
        }
        EXPECT_FALSE(contains(page, "<tr><td>" + std::to_string(n + 1) + "</td>"));
        EXPECT_TRUE(contains(page, "End of Annexure A &bull; Total Objects: " + std::to_string(n) +
                                       (std::string(status) == "SUCCESS" ? " &bull; Forensic Readback Overwrite Verified"
                                                                         : " &bull; Exceptions Recorded")));
        EXPECT_TRUE(contains(
            page, std::string("Certificate ID: ") + kId + " &bull; SHA-256 Digest: 3f7a9c0e1b2d4f6a8c0e...</div>"));
      }
    }
  }
}

// A certificate is evidence: off a SUCCESS record no text claims success, in every layout.
TEST(HtmlCertificate, ClaimsFollowTheRecordedOutcome) {
  const std::vector<std::string> success_claims = {"Forensic Eradication Confirmed",
                                                   "Sanitization Overwrite Validated",
                                                   "Negligible (Overwritten)",
                                                   "Verified Clean Against Standard Pattern",
                                                   "✓ Sanitized &amp; Verified",
                                                   "✓ FAILED",
                                                   "✓ PARTIAL_FAILURE",
                                                   "CERTIFIED ERASED",
                                                   "OVERWRITTEN &amp; VERIFIED",
                                                   "Forensic Readback Overwrite Verified",
                                                   "HAS BEEN SANITIZED",
                                                   "AUDIT VERIFIED",
                                                   " sanitized objects",
                                                   "Certified erased"};
  for (std::size_t n : {0u, 1u, 3u, 7u}) {
    SCOPED_TRACE(std::to_string(n) + " items");
    const std::string success = render(sample_certificate(n, "SUCCESS"));
    EXPECT_TRUE(contains(success, "<span class=\"pill pill-ok\">✓ SUCCESS</span></div></div></div>"));
    for (const char* claim : {"Forensic Eradication Confirmed", "Sanitization Overwrite Validated",
                              "Negligible (Overwritten)", "Verified Clean Against Standard Pattern"}) {
      EXPECT_TRUE(contains(success, claim)) << claim;
    }
    EXPECT_EQ(contains(success, "✓ Sanitized &amp; Verified"), n >= 6);
    EXPECT_EQ(contains(success, "✓ SANITIZED &amp; VERIFIED"), n == 1);
    EXPECT_FALSE(contains(success, "✗"));
    EXPECT_FALSE(contains(success, "Exceptions Recorded"));
    EXPECT_FALSE(contains(success, "EXCEPTIONS RECORDED"));
    EXPECT_TRUE(contains(success, "★ CERTIFIED ERASED ★"));

    for (const char* status : {"PARTIAL_FAILURE", "FAILED"}) {
      SCOPED_TRACE(status);
      const std::string page = render(sample_certificate(n, status));
      for (const std::string& claim : success_claims) EXPECT_FALSE(contains(page, claim)) << claim;
      const std::string ribbon_pill = std::string(status) == "FAILED"
                                          ? "<span class=\"pill pill-bad\">✗ FAILED</span></div></div></div>"
                                          : "<span class=\"pill pill-warn\">⚠ PARTIAL_FAILURE</span></div></div></div>";
      EXPECT_TRUE(contains(page, ribbon_pill));
      EXPECT_TRUE(contains(page, "Exceptions Recorded"));
      EXPECT_TRUE(contains(page, "★ EXCEPTIONS RECORDED ★"));
      EXPECT_TRUE(contains(page, "Completed with exceptions (see items)"));
      EXPECT_TRUE(contains(page, "Present for failed items"));
      EXPECT_TRUE(contains(page, "See item results"));
      // The failed first item and the successful rest each show their own outcome.
      if (n == 1) {
        EXPECT_TRUE(contains(page, "<span class=\"pill pill-bad\">✗ NOT SANITIZED</span>"));
        EXPECT_FALSE(contains(page, "SANITIZED &amp; VERIFIED"));
      } else if (n > 1) {
        // Table rows (two to five) or annexure rows (six or more): one per item.
        EXPECT_EQ(count_of(page, "<span class=\"pill pill-bad\">✗ FAILED</span></td>"), 1u);
        EXPECT_EQ(count_of(page, "<span class=\"pill pill-ok\">✓ SUCCESS</span></td>"), n - 1);
      }
      EXPECT_EQ(contains(page, "⚠ Completed with exceptions"), n >= 6);
    }
  }
}

// Off SUCCESS the notice, the medallion and the item count say what was done, from the
// record's own counts; the SUCCESS wording stays as it was.
TEST(HtmlCertificate, OutcomeWordingCountsWhatWasSanitized) {
  struct Case {
    std::string status;
    std::size_t items;
    std::uint64_t successful;
    std::string notice, medallion, items_sanitized;
  };
  const std::string under = "THIS CERTIFICATE RECORDS A SANITIZATION UNDER NIST SP 800-88 Rev. 1 GUIDANCE ";
  const Case cases[] = {
      {"SUCCESS", 3, 3,
       "THIS CERTIFICATE PROVIDES VERIFIABLE EVIDENCE THAT THE SPECIFIED DATA HAS BEEN SANITIZED USING AN "
       "APPROPRIATE METHOD IN ACCORDANCE WITH NIST SP 800-88 Rev. 1 GUIDANCE.",
       "AUDIT VERIFIED", "3 item(s) (7.50 KB)"},
      {"PARTIAL_FAILURE", 3, 2,
       under + "THAT DID NOT COMPLETE: 2 OF 3 ITEMS WERE SANITIZED; 1 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "INCOMPLETE", "2 of 3 item(s) (job total 7.50 KB)"},
      {"PARTIAL_FAILURE", 7, 4,
       under + "THAT DID NOT COMPLETE: 4 OF 7 ITEMS WERE SANITIZED; 3 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "INCOMPLETE", "4 of 7 item(s) (job total 7.50 KB)"},
      {"FAILED", 1, 0,
       under + "THAT DID NOT COMPLETE: 0 OF 1 ITEM WAS SANITIZED; 1 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "NOT VERIFIED", "0 of 1 item(s) (job total 7.50 KB)"},
      {"FAILED", 0, 0, under + "THAT ENDED WITH STATUS FAILED: NO DATA IS CERTIFIED AS SANITIZED.", "NOT VERIFIED",
       "0 of 0 item(s) (job total 7.50 KB)"},
      // A damaged record that counts more successes than items never shows more than the items.
      {"FAILED", 2, 9,
       under + "THAT DID NOT COMPLETE: 2 OF 2 ITEMS WERE SANITIZED; 0 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "NOT VERIFIED", "2 of 2 item(s) (job total 7.50 KB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status + ", " + std::to_string(c.items) + " items");
    SanitizationCertificate certificate = sample_certificate(c.items, c.status);
    certificate.successful_items = c.successful;
    const std::string page = render(certificate);
    EXPECT_TRUE(contains(page, "<p class=\"notice\">" + c.notice + "</p>"));
    EXPECT_TRUE(contains(page, "<text x=\"60\" y=\"94\" font-size=\"6\">" + c.medallion + "</text>"));
    EXPECT_TRUE(contains(page, "<span>Items Sanitized</span><span>" + c.items_sanitized + "</span>"));
    EXPECT_EQ(count_of(page, "<p class=\"notice\">"), 1u);
  }
}

// A failed item carries the engine's message beside its path, in every layout; an item that
// succeeded shows none, and neither does a failed item without one.
TEST(HtmlCertificate, FailedItemsShowTheirError) {
  const std::string error_html = "<div class=\"item-error\" style=\"color:#b91c1c;font-size:9px;font-weight:600;"
                                 "margin-top:2px\">✗ ";
  for (std::size_t n : {1u, 3u, 7u}) {
    SCOPED_TRACE(std::to_string(n) + " items");
    SanitizationCertificate c = sample_certificate(n, "PARTIAL_FAILURE");
    Json failed = c.items[0];
    failed["error"] = "  write refused: <EROFS> on 'ro' mount\n";
    c.items.set(0, failed);
    for (std::size_t i = 1; i < n; ++i) {
      Json item = c.items[i];
      item["error"] = "stale text on a successful item";
      c.items.set(i, item);
    }
    const std::string page = render(c);
    const std::string shown = error_html + "write refused: &lt;EROFS&gt; on &#x27;ro&#x27; mount</div>";
    EXPECT_EQ(count_of(page, shown), 1u);
    EXPECT_EQ(count_of(page, "<div class=\"item-error\""), 1u);
    EXPECT_FALSE(contains(page, "stale text"));
    if (n == 1) EXPECT_TRUE(contains(page, "</span></div>" + shown + "</div>"));
    if (n == 3) EXPECT_TRUE(contains(page, "<tr><td>📄 /srv/data/report_0.pdf" + shown + "</td>"));
    if (n == 7) EXPECT_TRUE(contains(page, "<tr><td>1</td><td>/srv/data/report_0.pdf" + shown + "</td>"));

    for (const Json& no_message : {Json(nullptr), Json(" "), Json(42)}) {
      failed["error"] = no_message;
      c.items.set(0, failed);
      EXPECT_FALSE(contains(render(c), "<div class=\"item-error\"")) << no_message.dump();
    }
  }
}

TEST(HtmlCertificate, HostileTextIsShownAsTextNeverAsMarkup) {
  const std::vector<std::string> hostile = {"<script>alert('path')</script>", "O'Neil \"the admin\" & <b>co</b>",
                                            "Ünïcødé 文件 <img src=x onerror=alert(1)>", "' onmouseover='alert(2)",
                                            "</textarea><svg onload=alert(3)>"};
  SanitizationCertificate c = sample_certificate(0, "FAILED");
  c.organization = hostile[1];
  c.operator_name = hostile[3];
  c.client_company = hostile[2];
  c.client_address = hostile[4];
  c.client_contact = hostile[0];
  c.client_notes = hostile[1];
  c.hostname = hostile[4];
  c.sanitization_standard = hostile[0];
  c.algorithm_name = hostile[2];
  c.total_size_formatted = hostile[3];
  c.timestamp_completed = hostile[0];
  c.storage_type = hostile[4];
  c.compliance_statement = hostile[0];
  c.integrity_seal_sha256 = hostile[1];
  for (std::size_t n : {1u, 3u, 7u}) {
    SCOPED_TRACE(std::to_string(n) + " items");
    c.items.clear();
    c.total_items = n;
    for (std::size_t i = 0; i < n; ++i) {
      c.items.push_back({{"error", hostile[(i + 2) % hostile.size()]},
                         {"path", "/home/ann/" + hostile[i % hostile.size()]},
                         {"type", hostile[(i + 1) % hostile.size()]},
                         {"size_formatted", hostile[(i + 2) % hostile.size()]},
                         {"pre_shred_hash", hostile[(i + 3) % hostile.size()]},
                         {"status", hostile[(i + 4) % hostile.size()]}});
    }
    const std::string page = render(c);
    for (const std::string& text : hostile) EXPECT_FALSE(contains(page, text)) << text;
    EXPECT_TRUE(contains(page, "/home/ann/&lt;script&gt;alert(&#x27;path&#x27;)&lt;/script&gt;"));
    EXPECT_TRUE(contains(page, "O&#x27;Neil &quot;the admin&quot; &amp; &lt;b&gt;co&lt;/b&gt;"));

    // A real HTML parser sees our one script and one handler, and every hostile text as text.
    testing::ScratchFolder scratch;
    const auto file = scratch.file("page.html", page);
    const auto parsed = testing::run_command(
        "/usr/bin/python3 -c 'import json, sys\n"
        "from html.parser import HTMLParser\n"
        "class P(HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(); self.tags = []; self.handlers = []; self.text = []; self.types = []\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        self.tags.append(tag); self.handlers += [n for n, v in attrs if n.startswith(\"on\")]\n"
        "        if tag == \"script\": self.types.append(dict(attrs).get(\"type\", \"\"))\n"
        "    def handle_data(self, data): self.text.append(data)\n"
        "p = P(); p.feed(open(sys.argv[1], encoding=\"utf-8\").read())\n"
        "print(json.dumps({\"scripts\": p.types, \"imgs\": p.tags.count(\"img\"),\n"
        "                  \"textareas\": p.tags.count(\"textarea\"), \"handlers\": p.handlers, \"text\": "
        "\"\".join(p.text)}))' " +
        testing::quoted(file));
    ASSERT_EQ(parsed.exit_code, 0);
    const Json result = Json::parse(parsed.output);
    // The second is the record's data block, which no browser runs.
    EXPECT_EQ(result["scripts"], Json::array({"", "application/vnd.vorn.certificate-record+base64"}));
    EXPECT_EQ(result["imgs"], 1);  // the logo
    EXPECT_EQ(result["textareas"], 0);
    EXPECT_EQ(result["handlers"], Json::array({"onclick"}));
    const std::string text = result["text"];
    for (const std::string& value : hostile) EXPECT_TRUE(contains(text, value)) << value;
  }
}

TEST(HtmlCertificate, MethodPassesAndDurationFollowTheRecord) {
  struct Case {
    std::string algorithm;
    std::uint64_t passes;
    double duration;
    std::string method, technique, duration_text;
  };
  const Case cases[] = {
      {"NIST 800-88 Clear (1-Pass Zero)", 1, 3.0, "Clear", "Logical Overwrite (1 Pass)", "3.00 seconds"},
      {"Zero Fill", 0, 0.004, "Clear", "Logical Overwrite (0 Pass)", "0.00 seconds"},
      {"Random Data", 2, 12.5, "Clear", "Logical Overwrite (2 Passes)", "12.50 seconds"},
      {"DoD 5220.22-M", 3, 1.005e3, "Purge", "Logical Overwrite (3 Passes)", "1005.00 seconds"},
      {"NIST PuRgE Crypto", 1, 0.999, "Purge", "Logical Overwrite (1 Pass)", "1.00 seconds"},
      {"Gutmann", 35, 61.25, "Purge", "Logical Overwrite (35 Passes)", "61.25 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    SanitizationCertificate certificate = sample_certificate(1, "SUCCESS");
    certificate.algorithm_name = c.algorithm;
    certificate.total_passes = c.passes;
    certificate.duration_seconds = c.duration;
    const std::string page = render(certificate);
    EXPECT_TRUE(contains(page, "<span>Sanitization Method</span><span>" + c.method + "</span>"));
    EXPECT_TRUE(contains(page, "<span>Technique</span><span>" + c.technique + "</span>"));
    EXPECT_TRUE(contains(page, "<span>Total Duration</span><span>" + c.duration_text + "</span>"));
  }
}

TEST(HtmlCertificate, ClientRibbonAndAttestationFollowTheClientBlock) {
  struct Case {
    const char* what;
    std::string company, address, contact, notes;
    bool has_ribbon;
    std::vector<std::string> rows;
    std::string type, attesting;
  };
  const Case cases[] = {
      {"none", "", " ", "\t", "", false, {}, "File Sanitization", "Enterprise IT Department"},
      {"notes only",
       "",
       "",
       "",
       "  AUD-17  ",
       true,
       {"<tr><th>Asset Owner / Organization:</th><td>Enterprise IT Department</td></tr>",
        "<tr><th>Project / Audit Reference:</th><td>AUD-17</td></tr>"},
       "File Sanitization",
       "Enterprise IT Department"},
      {"all",
       " Acme Ltd ",
       "1 Road",
       "it@acme.example",
       "AUD-18",
       true,
       {"<tr><th>Asset Owner / Organization:</th><td>Acme Ltd</td></tr><tr><th>Address:</th><td>1 Road</td></tr>"
        "<tr><th>Email / Contact:</th><td>it@acme.example</td></tr><tr><th>Project / Audit Reference:</th>"
        "<td>AUD-18</td></tr>"},
       "Enterprise Audit",
       "Acme Ltd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SanitizationCertificate certificate = sample_certificate(0, "SUCCESS");
    certificate.client_company = c.company;
    certificate.client_address = c.address;
    certificate.client_contact = c.contact;
    certificate.client_notes = c.notes;
    const std::string page = render(certificate);
    EXPECT_EQ(contains(page, "<div class=\"client-ribbon\">"), c.has_ribbon);
    for (const std::string& row : c.rows) EXPECT_TRUE(contains(page, row)) << row;
    EXPECT_EQ(contains(page, "Address:"), c.address.find('R') != std::string::npos);
    EXPECT_TRUE(contains(page, "Certificate Type</div><div class=\"info-value\">" + c.type + "</div>"));
    EXPECT_TRUE(contains(page, "<div class=\"signature-name\">ann</div><div class=\"signature-org\">" + c.attesting));
  }
}

TEST(HtmlCertificate, MissingItemMembersTakeTheirDefaults) {
  SanitizationCertificate one = sample_certificate(1, "SUCCESS");
  one.total_size_formatted = "9.99 MB";
  one.items = {Json{{"path", "/srv/x"}, {"size_formatted", 12}}};
  const std::string single = render(one);
  EXPECT_TRUE(contains(single, "<b>Asset Type:</b> File</span><span><b>Sanitized Size:</b> 9.99 MB</span>"));
  EXPECT_TRUE(contains(single, "<b>Pre-Wipe SHA-256:</b> <span class=\"mono\">N/A</span>"));

  SanitizationCertificate three = sample_certificate(3, "SUCCESS");
  three.items = {Json(5), Json{{"status", nullptr}}, Json::array()};
  const std::string table = render(three);
  EXPECT_EQ(count_of(table,
                     "<tr><td>📄 </td><td>File</td><td>0 B</td><td class=\"mono\">N/A</td><td><span class=\"pill "
                     "pill-ok\">✓ SUCCESS</span></td></tr>"),
            3u);
}

TEST(HtmlCertificate, HostFallsBackWhenTheRecordHasNone) {
  SanitizationCertificate c = sample_certificate(0, "SUCCESS");
  c.hostname = "  spaced-host \n";
  EXPECT_TRUE(contains(render(c), "<span>System Hostname</span><span>spaced-host</span>"));

  c.hostname = " ";
  CertificatePageOptions options = test_options();
  options.fallback_host_name = "given-host";
  EXPECT_TRUE(contains(render_html_certificate(c, options), "<span>System Hostname</span><span>given-host</span>"));

  const char* saved = std::getenv("COMPUTERNAME");
  const std::string saved_value = saved ? saved : "";
  setenv("COMPUTERNAME", "ENV<HOST>", 1);
  const std::string page = render(c);
  if (saved)
    setenv("COMPUTERNAME", saved_value.c_str(), 1);
  else
    unsetenv("COMPUTERNAME");
  EXPECT_TRUE(contains(page, "<span>System Hostname</span><span>ENV&lt;HOST&gt;</span>"));
}

// The action bar's links and the embedded ledger and logo, read back by a real HTML parser
// and Python's base64 decoder.
TEST(HtmlCertificate, ActionBarCarriesTheLedgerAndTheLogoInline) {
  SanitizationCertificate c = sample_certificate(3, "PARTIAL_FAILURE");
  Json item = c.items[1];
  item["path"] = "=cmd|' /C calc'!A0, \"x\"";
  c.items.set(1, item);
  const std::string page = render(c);
  testing::ScratchFolder scratch;
  const auto file = scratch.file("page.html", page);
  const auto parsed = testing::run_command(
      "/usr/bin/python3 -c 'import base64, json, sys\n"
      "from html.parser import HTMLParser\n"
      "links = []; images = []\n"
      "class P(HTMLParser):\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        a = dict(attrs)\n"
      "        if tag == \"a\": links.append(a)\n"
      "        if tag == \"img\": images.append(a)\n"
      "P().feed(open(sys.argv[1], encoding=\"utf-8\").read())\n"
      "csv_link = [l for l in links if l.get(\"href\", \"\").startswith(\"data:\")][0]\n"
      "prefix = \"data:text/csv;charset=utf-8;base64,\"\n"
      "logo = images[0][\"src\"]\n"
      "print(json.dumps({\"links\": links[:2], \"csv_download\": csv_link[\"download\"],\n"
      "  \"csv\": base64.b64decode(csv_link[\"href\"][len(prefix):], validate=True).decode(\"utf-8\") "
      "if csv_link[\"href\"].startswith(prefix) else None,\n"
      "  \"logo_size\": len(base64.b64decode(logo[len(\"data:image/png;base64,\"):], validate=True)),\n"
      "  \"logo_is_png\": logo.startswith(\"data:image/png;base64,iVBORw0KGgo\"), \"alt\": images[0][\"alt\"]}))' " +
      testing::quoted(file));
  ASSERT_EQ(parsed.exit_code, 0);
  const Json result = Json::parse(parsed.output);
  EXPECT_EQ(result["links"][0]["href"], std::string("/api/certificate/download?id=") + kId);
  EXPECT_EQ(result["links"][0]["download"], std::string("VornShredder_Certificate_") + kId + ".html");
  EXPECT_EQ(result["csv_download"], std::string("VornShredder_Ledger_") + kId + ".csv");
  EXPECT_EQ(result["csv"], render_csv_ledger(c));
  EXPECT_TRUE(contains(result["csv"].get<std::string>(), "\"'=cmd|' /C calc'!A0, \"\"x\"\"\""));
  EXPECT_EQ(result["logo_size"], embedded_asset("logo.png").value_or("").size());
  EXPECT_TRUE(result["logo_is_png"]);
  EXPECT_EQ(result["alt"], "Vorn Shredder");
  EXPECT_TRUE(contains(page, "<title>VORN SHREDDER Sanitization Certificate - " + std::string(kId) + "</title>"));
}

TEST(HtmlCertificate, QrCodeCarriesTheVerificationLink) {
  struct Case {
    std::string id, site, link;
  };
  const Case cases[] = {
      {kId, "https://www.vorntech.example",
       std::string("https://www.vorntech.example/software/vornshredder/verify?id=") + kId + "&seal=3f7a9c0e1b2d4f6a"},
      {"VS-<1>&'x", "https://verify.test.example/ignored/path",
       "https://verify.test.example/software/vornshredder/verify?id=VS-&lt;1&gt;&amp;&#x27;x&seal=3f7a9c0e1b2d4f6a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SanitizationCertificate certificate = sample_certificate(1, "SUCCESS");
    certificate.certificate_id = c.id;
    CertificatePageOptions options;
    options.vendor_site_url = c.site;
    EXPECT_EQ(certificate_verification_link(certificate, c.site), c.link);
    const std::string page = render_html_certificate(certificate, options);
    const auto decoded = testing::decode_qr_svg(qr_svg_of(page));
    if (!decoded) GTEST_SKIP() << "rsvg-convert or zbarimg is not installed (packages librsvg2-bin, zbar-tools)";
    EXPECT_EQ(*decoded, c.link);
  }
  SanitizationCertificate certificate = sample_certificate(0, "SUCCESS");
  CertificatePageOptions options;
  options.vendor_site_url = "https://verify.test.example";
  EXPECT_TRUE(contains(render_html_certificate(certificate, options),
                       "Issued by VornTech &bull; <a href=\"https://verify.test.example\" target=\"_blank\" "
                       "rel=\"noopener noreferrer\">verify.test.example</a>"));
}

TEST(HtmlCertificate, LinkTooLongForAQrCodeGivesThePlaceholder) {
  SanitizationCertificate c = sample_certificate(0, "SUCCESS");
  // Letters need byte segments: 3,000 of them exceed version 40 (3,000 digits would not).
  c.certificate_id = "VS-" + std::string(3000, 'x');
  const std::string page = render(c);
  EXPECT_TRUE(contains(qr_svg_of(page), "viewBox=\"0 0 95 95\""));
  EXPECT_FALSE(contains(page, "shape-rendering=\"crispEdges\""));
}

// Printing: the certificate fits one A4 page and Annexure A starts the next one.
TEST(HtmlCertificate, PrintsOnePageAndTheAnnexureOnItsOwn) {
  if (!testing::has_program("chromium")) GTEST_SKIP() << "chromium is not installed";
  for (std::size_t n : {5u, 9u}) {
    SCOPED_TRACE(std::to_string(n) + " items");
    testing::ScratchFolder scratch;
    const auto html = scratch.file("page.html", render(sample_certificate(n, "SUCCESS")));
    const auto pdf = scratch.path() / "page.pdf";
    testing::run_command(
        "timeout 60 chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer "
        "--user-data-dir=" +
        testing::quoted(scratch.path() / "profile") + " --print-to-pdf=" + testing::quoted(pdf) + " " +
        testing::quoted("file://" + html.string()) + " >/dev/null 2>&1");
    const auto pages = testing::run_command(
        "/usr/bin/python3 -c 'import re, sys; print(len(re.findall(rb\"/Type\\s*/Page[^s]\", "
        "open(sys.argv[1], \"rb\").read())))' " +
        testing::quoted(pdf));
    ASSERT_EQ(pages.exit_code, 0) << "no PDF printed";
    EXPECT_EQ(std::stoi(pages.output), n >= 6 ? 2 : 1);
  }
}

// A copy saved to disk has no server behind the download link: clicking it must save the
// page itself (an in-memory copy) rather than point at a missing /api address.
TEST(HtmlCertificate, DownloadLinkOfASavedCopySavesThePageItself) {
  if (!testing::has_program("chromium")) GTEST_SKIP() << "chromium is not installed";
  std::string page = render(sample_certificate(3, "SUCCESS"));
  // The probe stops the real download, clicks, and reports what the link then holds.
  const std::string probe = R"(<script>
(function () {
  var link = document.getElementById('downloadHtmlLink');
  link.addEventListener('click', function (event) { event.preventDefault(); });
  link.click();
  fetch(link.href).then(function (r) { return r.text(); }).then(function (text) {
    document.body.setAttribute('data-probe', link.href.split(':')[0] + '|' +
      (text.indexOf('<!DOCTYPE html>\n<html lang="en">') === 0) + '|' +
      (text.indexOf('CERTIFICATE OF SANITIZATION') > 0) + '|' + (text.indexOf('VS-20260305-140709-A1B2C3D4E5F6') > 0));
  });
})();
</script></body>)";
  page.replace(page.rfind("</body>"), 7, probe);
  testing::ScratchFolder scratch;
  const auto html = scratch.file("saved.html", page);
  const auto dom = testing::run_command("timeout 60 chromium --headless --no-sandbox --disable-gpu "
                                        "--virtual-time-budget=5000 --user-data-dir=" +
                                        testing::quoted(scratch.path() / "profile") + " --dump-dom " +
                                        testing::quoted("file://" + html.string()) + " 2>/dev/null");
  EXPECT_TRUE(contains(dom.output, "data-probe=\"blob|true|true|true\"")) << dom.output.substr(0, 300);
}

}  // namespace
}  // namespace vorn
