// The page of a record too big to list on one page: the first items and the failed
// ones after them, the count, the record's digest and where the full ledger is, in a
// page whose size does not grow with the record; and what the verifier makes of it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_verification.hpp"
#include "certificate/document_test_support.hpp"
#include "certificate/html_certificate_test_support.hpp"
#include "certificate/html_page_values.hpp"
#include "certificate/page_record_markers.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;
using html::kFullPageItemLimit;
using html::kListedFailedItemLimit;

// A PARTIAL_FAILURE record of `count` items whose items at `failed` positions failed.
SanitizationCertificate record_with_failures(std::size_t count, const std::set<std::size_t>& failed) {
  SanitizationCertificate c = sample_certificate(0, "SUCCESS");
  for (std::size_t i = 0; i < count; ++i) c.items.push_back(item_object(i, failed.count(i) ? "FAILED" : "SUCCESS"));
  c.total_items = count;
  c.total_bytes = 1536 * count;
  c.sanitization_status = "PARTIAL_FAILURE";
  c.failed_items = failed.size();
  c.successful_items = count - failed.size();
  return c;
}

std::string row_of(std::size_t index) {
  return "<tr><td>" + std::to_string(index + 1) + "</td><td>/srv/data/report_" + std::to_string(index) + ".pdf";
}

// The digest as coreutils computes it over the vault file's bytes.
std::string file_digest_by_sha256sum(const SanitizationCertificate& c) {
  ScratchFolder scratch;
  const auto file = scratch.file("record.json", certificate_file_text(c));
  const auto result = run_command("sha256sum " + quoted(file));
  EXPECT_EQ(result.exit_code, 0);
  return result.output.substr(0, 64);
}

TEST(HtmlCertificateBig, ListsTheFirstItemsTheFailedOnesAndNamesTheLedger) {
  std::size_t page_sizes[2] = {};
  const std::size_t counts[2] = {2'000, 20'000};
  for (int n = 0; n < 2; ++n) {
    const std::size_t count = counts[n];
    SCOPED_TRACE(std::to_string(count) + " items");
    const SanitizationCertificate c = record_with_failures(count, {3, 700, count - 1});
    const std::string page = render(c);
    page_sizes[n] = page.size();

    for (std::size_t i : {0u, 3u, 250u, 499u}) EXPECT_TRUE(contains(page, row_of(i))) << i;
    EXPECT_FALSE(contains(page, row_of(500)));
    EXPECT_FALSE(contains(page, row_of(699)));
    // The failed items after the listed ones keep their place in the record.
    EXPECT_TRUE(contains(page, row_of(700)));
    EXPECT_TRUE(contains(page, row_of(count - 1)));
    EXPECT_EQ(count_of(page, "✗ FAILED"), 3u);
    EXPECT_TRUE(contains(page, "Items 501 to " + std::to_string(count) + ": 2 failed, listed above"));

    EXPECT_TRUE(contains(page, "The record holds <strong>" + std::to_string(count) + " items</strong>"));
    const std::string digest = file_digest_by_sha256sum(c);
    EXPECT_TRUE(contains(page, "SHA-256 of the JSON record file):</b> <span class=\"mono\">" + digest + "</span>"));
    EXPECT_TRUE(contains(page, std::string(kRecordDigestAttribute) + digest + "\">"));
    EXPECT_TRUE(contains(page, std::string("VornShredder_Ledger_") + kId + ".csv</strong>"));
    EXPECT_TRUE(contains(page, std::string("cert_") + kId + ".json</strong>"));
    // Neither the record nor the ledger travels inside the page; the ledger link asks the server.
    EXPECT_FALSE(contains(page, std::string(kRecordBlockOpen)));
    EXPECT_FALSE(contains(page, "data:text/csv"));
    EXPECT_TRUE(contains(page, std::string("href=\"/api/certificate/csv?id=") + kId + "\""));
  }
  // Only the numbers' digits differ between the two pages.
  EXPECT_LT(page_sizes[0], 400'000u);
  EXPECT_NEAR(static_cast<double>(page_sizes[0]), static_cast<double>(page_sizes[1]), 64.0);
}

TEST(HtmlCertificateBig, FailedItemsAfterTheListedOnesAreBounded) {
  std::set<std::size_t> failed;
  for (std::size_t i = 600; i < 600 + kListedFailedItemLimit + 200; ++i) failed.insert(i);
  const std::string page = render(record_with_failures(3'000, failed));
  EXPECT_EQ(count_of(page, "✗ FAILED"), kListedFailedItemLimit);
  EXPECT_TRUE(contains(page, row_of(600 + kListedFailedItemLimit - 1)));
  EXPECT_FALSE(contains(page, row_of(600 + kListedFailedItemLimit)));
  EXPECT_TRUE(contains(page, "Items 501 to 3000: 700 failed (the first 500 are listed above)"));
}

// Up to the limit the page is the full one: every row, the record, the ledger inline.
TEST(HtmlCertificateBig, FullPageUpToTheLimit) {
  const struct {
    std::size_t count;
    bool is_abridged;
  } cases[] = {{kFullPageItemLimit, false}, {kFullPageItemLimit + 1, true}};
  for (const auto& probe : cases) {
    SCOPED_TRACE(std::to_string(probe.count) + " items");
    const std::string page = render(sample_certificate(probe.count, "SUCCESS"));
    EXPECT_EQ(contains(page, std::string(kRecordBlockOpen)), !probe.is_abridged);
    EXPECT_EQ(contains(page, "data:text/csv"), !probe.is_abridged);
    EXPECT_EQ(contains(page, "This manifest is abridged."), probe.is_abridged);
    EXPECT_EQ(contains(page, row_of(probe.count - 1)), !probe.is_abridged);
    EXPECT_TRUE(contains(page, row_of(kFullPageItemLimit - 1)));
  }
}

TEST(HtmlCertificateBig, VerifierSaysThePageDoesNotCarryItsRecord) {
  SanitizationCertificate c = sample_certificate(kFullPageItemLimit + 1, "SUCCESS");
  c.signature = std::string(86, 'A') + "==";
  c.key_fingerprint = std::string(64, 'b');
  const std::string page = render(c);

  const std::optional<PageRecord> record = read_page_record(page);
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->file_text.empty());
  EXPECT_EQ(record->record_digest, certificate_file_digest(c));
  EXPECT_EQ(record->signature_text, c.signature);
  EXPECT_EQ(record->key_fingerprint, c.key_fingerprint);

  const VerificationReport report = page_without_record_report(*record);
  EXPECT_FALSE(report.is_valid);
  EXPECT_TRUE(report.is_record_missing);
  ASSERT_EQ(report.checks.size(), 1u);
  EXPECT_FALSE(report.checks[0].passed);
  EXPECT_TRUE(contains(report.checks[0].detail, "does not carry its record"));
  EXPECT_TRUE(contains(report.checks[0].detail, "verify the JSON file with its .sig"));

  // A digest meta that is not a SHA-256, and a page with neither, carry nothing to check.
  std::string damaged = page;
  damaged.replace(damaged.find(record->record_digest), 64, "not-a-digest");
  EXPECT_FALSE(read_page_record(damaged).has_value());
  EXPECT_FALSE(read_page_record("<html><body>hello</body></html>").has_value());
}

// The digest written piece by piece is the digest of the whole file text.
TEST(CertificateJson, FileDigestMatchesTheFileText) {
  for (std::size_t count : {0u, 1u, 3'000u}) {
    SCOPED_TRACE(count);
    const SanitizationCertificate c = sample_certificate(count, "SUCCESS");
    EXPECT_EQ(certificate_file_digest(c), file_digest_by_sha256sum(c));
  }
}

}  // namespace
}  // namespace vorn
