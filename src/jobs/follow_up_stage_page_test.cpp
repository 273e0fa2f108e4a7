// The follow-up wipe's row, as a job records it, reads on the certificate page as a stage
// of the job (volume, bytes, outcome), never as a sanitized asset or in the asset counts.
#include <gtest/gtest.h>

#include <string>

#include "certificate/certificate_documents.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/document_test_support.hpp"
#include "certificate/html_certificate_test_support.hpp"
#include "engine/follow_up_wipe.hpp"
#include "jobs/certificate_items.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

SanitizationCertificate with_follow_up(std::size_t files, std::size_t folders, bool is_complete) {
  SanitizationCertificate c = sample_certificate(files, "SUCCESS");
  for (std::size_t i = 0; i < folders; ++i) {
    Json folder = item_object(100 + i, "SUCCESS");
    folder["type"] = "directory";
    folder["path"] = "/mnt/btr/case-" + std::to_string(i);
    c.items.push_back(folder);
  }
  FollowUpWipe wipe;
  wipe.mount_point = "/mnt/btr";
  wipe.folder = "/mnt/btr";
  wipe.filesystem = "BTRFS";
  const std::string note = is_complete ? "Follow-up free-space wipe: 216.00 MB of zeros written over the free space."
                                       : "Follow-up free-space wipe not completed: it was cancelled.";
  c.items.push_back(certificate_item_object(follow_up_wipe_row(wipe, is_complete, 226492416, note)));
  c.total_items = files + folders + 1;
  if (!is_complete) c.sanitization_status = "PARTIAL_FAILURE";
  return c;
}

TEST(FollowUpStagePage, TheWipeIsAStageLineNotAnAssetRow) {
  struct Case {
    std::size_t files, folders;
    bool is_complete;
    const char* kinds;    // how the page counts the assets
    const char* outcome;  // the stage line's pill
  };
  const Case cases[] = {
      {1, 0, true, "", "✓ COMPLETED"},
      {3, 1, true, "3 files and 1 folder", "✓ COMPLETED"},
      {6, 2, false, "6 files and 2 folders", "✗ NOT COMPLETED"},
  };
  for (const Case& sample : cases) {
    const std::string page = render(with_follow_up(sample.files, sample.folders, sample.is_complete));
    SCOPED_TRACE(std::to_string(sample.files) + " files, " + std::to_string(sample.folders) + " folders");
    EXPECT_EQ(count_of(page, "Job stage: follow-up free-space wipe"), 1u);
    EXPECT_TRUE(contains(page, "<b>Volume:</b> /mnt/btr &bull; <b>Written:</b> 216.00 MB"));
    EXPECT_TRUE(contains(page, sample.outcome));
    // No table row or annexure row names the volume as a sanitized path.
    EXPECT_FALSE(contains(page, "<td>📄 /mnt/btr<"));
    EXPECT_FALSE(contains(page, "<td>/mnt/btr<"));
    EXPECT_FALSE(contains(page, "nested items"));
    EXPECT_FALSE(contains(page, "Comprehensive Directory Tree"));
    if (sample.files + sample.folders == 1) {
      EXPECT_TRUE(contains(page, "📄 /srv/data/report_0.pdf"));  // the one file's box
    } else {
      EXPECT_TRUE(contains(page, sample.kinds)) << sample.kinds;
    }
    if (sample.files + sample.folders > 5) {
      EXPECT_TRUE(contains(page, "🗂️ 6 files and 2 folders, the first listed /srv/data/report_0.pdf"));
      EXPECT_TRUE(contains(page, "<b>Total Items:</b> 8<"));
    }
  }
}

// Past the full page's limit the wipe is still a stage: not a row of the abridged
// annexure, not among the failed items counted after the listed ones, not in the total.
// Both ways of making that page (record held whole, record read from its file) agree.
TEST(FollowUpStagePage, AnAbridgedPageKeepsTheWipeAStage) {
  SanitizationCertificate c = with_follow_up(600, 0, false);
  Json failed = item_object(550, "FAILED");
  failed["error"] = "Write pass failed: No space left on device";
  c.items.set(550, failed);
  ScratchFolder scratch;
  const auto file = scratch.file("cert_VS-BIG.json", certificate_file_text(c));
  const auto options_for = [](const SanitizationCertificate&) { return test_options(); };
  const Result<std::string> streamed = render_html_certificate_from_file(file, nullptr, options_for);
  ASSERT_TRUE(streamed.is_ok()) << streamed.status().message();
  const std::string pages[] = {render(c), streamed.value()};
  for (const std::string& page : pages) {
    ASSERT_TRUE(contains(page, "This manifest is abridged."));
    EXPECT_EQ(count_of(page, "Job stage: follow-up free-space wipe"), 1u);
    EXPECT_TRUE(contains(page, "<b>Volume:</b> /mnt/btr &bull; <b>Written:</b> 216.00 MB"));
    EXPECT_TRUE(contains(page, "✗ NOT COMPLETED"));
    EXPECT_TRUE(contains(page, "Follow-up free-space wipe not completed: it was cancelled."));
    EXPECT_FALSE(contains(page, "<td>/mnt/btr<"));
    EXPECT_FALSE(contains(page, "<td>601</td>"));
    EXPECT_TRUE(contains(page, "<td>551</td><td>/srv/data/report_550.pdf"));
    EXPECT_TRUE(contains(page, "Items 501 to 600: 1 failed, listed above"));
    EXPECT_TRUE(contains(page, "<b>Total Items:</b> 600<"));
  }
}

}  // namespace
}  // namespace vorn
