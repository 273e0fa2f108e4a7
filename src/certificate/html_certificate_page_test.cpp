// The HTML certificate as a page: the action bar's inline ledger and logo, the QR
// code, printing, and the download link of a saved copy, read back with real tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/embedded_assets.hpp"
#include "certificate/certificate_documents.hpp"
#include "certificate/document_test_support.hpp"
#include "certificate/html_certificate_test_support.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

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
    std::string seal = "";  // the sample's own when empty
  };
  const Case cases[] = {
      {kId, "https://www.vorntech.example",
       std::string("https://www.vorntech.example/software/vornshredder/verify?id=") + kId + "&seal=3f7a9c0e1b2d4f6a"},
      {"VS-<1>&'x", "https://verify.test.example/ignored/path",
       "https://verify.test.example/software/vornshredder/verify?id=VS-&lt;1&gt;&amp;&#x27;x&seal=3f7a9c0e1b2d4f6a"},
      // A record whose seal is not hex (edited by hand, or forged) is escaped like the id
      // (found by fuzz_certificate_documents).
      {kId, "https://www.vorntech.example",
       std::string("https://www.vorntech.example/software/vornshredder/verify?id=") + kId +
           "&seal=&lt;b&gt;&quot;x&amp;&#x27;y",
       "<b>\"x&'y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SanitizationCertificate certificate = sample_certificate(1, "SUCCESS");
    certificate.certificate_id = c.id;
    if (!c.seal.empty()) certificate.integrity_seal_sha256 = c.seal;
    CertificatePageOptions options;
    options.vendor_site_url = c.site;
    EXPECT_EQ(certificate_verification_link(certificate, c.site), c.link);
    const std::string page = render_html_certificate(certificate, options);
    const auto decoded = testing::decode_qr_svg(qr_svg_of(page));
    if (!decoded) SKIP_OR_FAIL_IN_CI() << "rsvg-convert or zbarimg is not installed (packages librsvg2-bin, zbar-tools)";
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
  if (!testing::has_program("chromium")) SKIP_OR_FAIL_IN_CI() << "chromium is not installed";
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
  if (!testing::has_program("chromium")) SKIP_OR_FAIL_IN_CI() << "chromium is not installed";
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
