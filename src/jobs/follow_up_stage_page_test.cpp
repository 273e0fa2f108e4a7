// The follow-up wipe's row, as a job records it, reads on the certificate page as a stage
// of the job (volume, bytes, outcome), never as a sanitized asset or in the asset counts.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vorn
