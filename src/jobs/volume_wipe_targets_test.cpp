// The whole-volume wipe's targets: the volume's top-level entries (lost+found's in its
// place), each pinned to the entry listed. Whatever holds one of those names once the
// listing is done (another volume mounted over the mount point, a file put in place)
// is left untouched by the shred that follows.
#include <gtest/gtest.h>

#include "engine/item_texts.hpp"
#include "engine/shred_test_support.hpp"
#include "jobs/volume_wipe_job.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

TEST(VolumeWipeTargets, AnEntryPutInPlaceAfterTheListingIsLeftUntouched) {
  TempFolder volume;
  write_file(volume / "a.txt", marked_content(3000));
  write_file(volume / "swapped.bin", marked_content(9000));
  write_file(volume / "lost+found/#12", marked_content(100));
  write_file(volume / "docs/b.txt", marked_content(500));
  const std::string root = volume.path().string();

  const VolumeTargets targets = volume_wipe_targets(platform::system_file_system(), root + "/");
  EXPECT_EQ(targets.paths, (std::vector<std::string>{root + "/a.txt", root + "/docs", root + "/lost+found/#12",
                                                      root + "/swapped.bin"}));
  ASSERT_EQ(targets.pins.size(), targets.paths.size());
  for (const TargetPin& pin : targets.pins) EXPECT_EQ(pin.beneath, root + "/");

  // Another file under the listed name, made while the listed one still exists so it
  // cannot reuse its inode: what a volume mounted in place would hold.
  write_file(volume / "swapped.new", "another volume's file");
  fs::rename(volume / "swapped.new", volume / "swapped.bin");
  FakeEnvironment environment;
  ShredJobParams params = job_with("nist_clear", {});
  params.paths = targets.paths;
  params.pins = targets.pins;
  RecordedRun state;
  const ShredRunSummary summary = run_shred(params, state, environment.services());

  EXPECT_EQ(read_file(volume / "swapped.bin"), "another volume's file");
  EXPECT_FALSE(fs::exists(volume / "a.txt"));
  EXPECT_FALSE(fs::exists(volume / "docs"));
  EXPECT_FALSE(fs::exists(volume / "lost+found/#12"));
  EXPECT_TRUE(fs::is_directory(volume / "lost+found"));
  bool reported = false;
  for (std::size_t i = 0; i < summary.items.size(); ++i) {
    const ShredItemResult item = summary.items[i];
    if (item.path == root + "/swapped.bin") {
      reported = true;
      EXPECT_EQ(item.status, "FAILED");
      EXPECT_EQ(item.error.value_or(""), kNotAsScanned);
    } else {
      EXPECT_EQ(item.status, "SUCCESS") << item.path << ": " << item.error.value_or("");
    }
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(volume_wipe_targets(platform::system_file_system(), root + "/absent").paths.empty());
}

}  // namespace
}  // namespace vorn
