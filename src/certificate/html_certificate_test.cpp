// The HTML certificate's content: layout by item count, the claims and wording that
// follow the recorded outcome, item errors, hostile text, and the record's blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/embedded_assets.hpp"
#include "certificate/certificate_documents.hpp"
#include "certificate/document_test_support.hpp"
#include "certificate/html_certificate_test_support.hpp"
#include "environment_variable.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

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
        // Counted by kind, the first entry named as the first listed, not as a folder of the rest.
        EXPECT_TRUE(contains(page, "🗂️ " + std::to_string(n) + " files, the first listed /srv/data/report_0.pdf"));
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
            page, std::string("Certificate ID: ") + kId + " &bull; Integrity Seal: 3f7a9c0e1b2d4f6a8c0e...</div>"));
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

// A SUCCESS record that says nothing was read back claims no verification anywhere on
// its page; one that says its items were read back keeps the claims.
TEST(HtmlCertificate, VerificationIsClaimedOnlyWhereTheRecordSaysItReadBack) {
  const std::vector<std::string> verification_claims = {"SANITIZED &amp; VERIFIED", "Sanitized &amp; Verified",
                                                        "Forensic Eradication Confirmed",
                                                        "Sanitization Overwrite Validated"};
  for (std::size_t n : {1u, 3u, 7u}) {
    SCOPED_TRACE(std::to_string(n) + " items");
    SanitizationCertificate record = sample_certificate(n, "SUCCESS");
    record.evidence = SanitizationEvidence{"unknown", "unknown", "unknown", "Vorn Shredder", "2.0.0",
                                           "None: read-back was turned off for this job", kVerificationNotPerformed, ""};
    const std::string unread = render(record);
    for (const std::string& claim : verification_claims) EXPECT_FALSE(contains(unread, claim)) << claim;
    EXPECT_TRUE(contains(unread, "Overwrite completed; not read back"));
    if (n == 1) {
      EXPECT_TRUE(contains(unread, "✓ SANITIZED (NOT READ BACK)"));
    }

    record.evidence->verification_method = "Read-back after the final pass";
    record.evidence->verification_result = std::to_string(n) + " of " + std::to_string(n) + " file(s) read back as written";
    const std::string read = render(record);
    EXPECT_TRUE(contains(read, "Forensic Eradication Confirmed"));
    EXPECT_TRUE(contains(read, "Sanitization Overwrite Validated"));
    EXPECT_TRUE(contains(read, record.evidence->verification_result));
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
       "AUDIT VERIFIED", "3 files (7.50 KB)"},
      {"PARTIAL_FAILURE", 3, 2,
       under + "THAT DID NOT COMPLETE: 2 OF 3 ITEMS WERE SANITIZED; 1 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "INCOMPLETE", "2 of 3 files (job total 7.50 KB)"},
      {"PARTIAL_FAILURE", 7, 4,
       under + "THAT DID NOT COMPLETE: 4 OF 7 ITEMS WERE SANITIZED; 3 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "INCOMPLETE", "4 of 7 files (job total 7.50 KB)"},
      {"FAILED", 1, 0,
       under + "THAT DID NOT COMPLETE: 0 OF 1 ITEM WAS SANITIZED; 1 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "NOT VERIFIED", "0 of 1 file (job total 7.50 KB)"},
      {"FAILED", 0, 0, under + "THAT ENDED WITH STATUS FAILED: NO DATA IS CERTIFIED AS SANITIZED.", "NOT VERIFIED",
       "0 of 0 files (job total 7.50 KB)"},
      // A damaged record that counts more successes than items never shows more than the items.
      {"FAILED", 2, 9,
       under + "THAT DID NOT COMPLETE: 2 OF 2 ITEMS WERE SANITIZED; 0 FAILED OR COULD NOT BE VERIFIED: SEE THE "
               "LEDGER BELOW.",
       "NOT VERIFIED", "2 of 2 files (job total 7.50 KB)"},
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
    if (n == 1) {
      EXPECT_TRUE(contains(page, "</span></div>" + shown + "</div>"));
    }
    if (n == 3) {
      EXPECT_TRUE(contains(page, "<tr><td>📄 /srv/data/report_0.pdf" + shown + "</td>"));
    }
    if (n == 7) {
      EXPECT_TRUE(contains(page, "<tr><td>1</td><td>/srv/data/report_0.pdf" + shown + "</td>"));
    }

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
      // Overwriting files is Clear however many passes it makes, whatever the algorithm is called.
      {"DoD 5220.22-M", 3, 1.005e3, "Clear", "Logical Overwrite (3 Passes)", "1005.00 seconds"},
      {"NIST PuRgE Crypto", 1, 0.999, "Clear", "Logical Overwrite (1 Pass)", "1.00 seconds"},
      {"Gutmann", 35, 61.25, "Clear", "Logical Overwrite (35 Passes)", "61.25 seconds"},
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
    EXPECT_TRUE(contains(page, "<span>Scope</span><span>File-level (logical) sanitization of the listed items</span>"));
    EXPECT_FALSE(contains(page, "Purge</span>"));
    EXPECT_EQ(count_of(page, "journal may still hold earlier names of the items until it is overwritten"), 1u);
    EXPECT_TRUE(contains(page, "<span>Total Duration</span><span>" + c.duration_text + "</span>"));
  }
}

// The names note, once per page, says only what was measured for the record's file
// system: on ext4 the journal alone; elsewhere freed blocks as well.
TEST(HtmlCertificate, NamesNoteFollowsTheFileSystem) {
  struct Case {
    const char* filesystem;
    const char* said;
    const char* never_said;
  };
  const std::vector<Case> cases = {
      {"EXT4", "so they keep no names of its items; the file system's journal may still hold", "freed directory"},
      {"BTRFS", "may keep the original names in freed directory or metadata blocks", "keep no names"},
      {"XFS", "may keep the original names in freed directory or metadata blocks", "keep no names"},
      {"NTFS", "in its change journal (USN) and in freed file records", "keep no names"},
      {"REFS", "Volume Shadow Copies of the volume, where the system keeps them", "freed directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filesystem);
    SanitizationCertificate certificate = sample_certificate(3, "SUCCESS");
    certificate.filesystem = c.filesystem;
    const std::string page = render(certificate);
    EXPECT_EQ(count_of(page, c.said), 1u);
    EXPECT_EQ(count_of(page, "<p class=\"names-note\">"), 1u);
    EXPECT_FALSE(contains(page, c.never_said));
    EXPECT_FALSE(contains(page, "was renamed before it was removed"));
  }
}

// A record that states what its volume keeps shows those facts in the general note's
// place, escaped as every other record text is; one without them keeps the note.
TEST(HtmlCertificate, RetainedCopiesReplaceTheGeneralWindowsNote) {
  SanitizationCertificate certificate = sample_certificate(3, "SUCCESS");
  certificate.filesystem = "NTFS";
  certificate.retained_copies = RetainedCopiesRecord{"C:\\<b>x</b>", "2 shadow copies of C:\\ & <script>",
                                                     "not checked: \"needs\" administrator rights"};
  const std::string page = render(certificate);
  EXPECT_EQ(count_of(page, "<p class=\"names-note\">"), 1u);
  EXPECT_EQ(count_of(page, "Checked on C:\\&lt;b&gt;x&lt;/b&gt; when this record was made: Volume Shadow Copies: 2 "
                           "shadow copies of C:\\ &amp; &lt;script&gt;; change journal (USN): not checked: "
                           "&quot;needs&quot; administrator rights."),
            1u)
      << page;
  EXPECT_FALSE(contains(page, "<b>x</b>"));
  EXPECT_FALSE(contains(page, "& <script>"));
  EXPECT_FALSE(contains(page, "Volume Shadow Copies of the volume, where the system keeps them"));
  certificate.retained_copies.reset();
  EXPECT_TRUE(contains(render(certificate), "Volume Shadow Copies of the volume, where the system keeps them"));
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

  // An item without a status is never drawn as a success, even in a record that says SUCCESS.
  SanitizationCertificate three = sample_certificate(3, "SUCCESS");
  three.items = {Json(5), Json{{"status", nullptr}}, Json::array()};
  const std::string table = render(three);
  EXPECT_EQ(count_of(table,
                     "<tr><td>📄 </td><td>File</td><td>0 B</td><td class=\"mono\">N/A</td><td><span class=\"pill "
                     "pill-bad\">✗ NO STATUS</span></td></tr>"),
            3u);
  EXPECT_FALSE(contains(table, "✓ SUCCESS</span></td></tr>"));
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
  testing::set_environment_variable("COMPUTERNAME", "ENV<HOST>");
  const std::string page = render(c);
  if (saved)
    testing::set_environment_variable("COMPUTERNAME", saved_value);
  else
    testing::clear_environment_variable("COMPUTERNAME");
  EXPECT_TRUE(contains(page, "<span>System Hostname</span><span>ENV&lt;HOST&gt;</span>"));
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

using namespace vorn::testing;

// The caption says what the QR code holds; the seal and the file digest are told apart.
TEST(HtmlCertificate, QrCaptionSaysWhatTheCodeHolds) {
  SanitizationCertificate unsigned_record = sample_certificate(1, "SUCCESS");
  const std::string plain = render(unsigned_record);
  EXPECT_TRUE(contains(plain, "<div class=\"qr-caption\">The code holds the verification link below</div>"));
  EXPECT_TRUE(contains(plain, "Integrity Seal (SHA-256 over the record's fields):"));
  EXPECT_FALSE(contains(plain, "Scan to verify"));

  SanitizationCertificate signed_record = unsigned_record;
  signed_record.signature = std::string(86, 'A') + "==";
  signed_record.key_fingerprint = std::string(64, 'b');
  signed_record.summary_signature = std::string(86, 'C') + "==";
  const std::string page = render(signed_record);
  EXPECT_TRUE(contains(page, "<div class=\"qr-caption\">The code holds a signed text line: this record's id, outcome, "
                             "counts and the SHA-256 of its JSON file, with an Ed25519 signature. Check it in Verify a "
                             "Certificate, or with openssl against the key bbbbbbbbbbbbbbbb&hellip;</div>"));
  // Signed as a file but without a signed summary: the code keeps the link, and says so.
  signed_record.summary_signature.clear();
  EXPECT_TRUE(contains(render(signed_record), "The code holds the verification link below"));
}

}  // namespace
}  // namespace vorn
