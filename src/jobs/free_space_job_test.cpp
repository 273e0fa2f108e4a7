#include "jobs/free_space_job.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "platform/volumes.hpp"
#include "scratch_volume.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class FreeSpaceJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vorn-free-space-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    services_.existing_folder = [](const std::string& f) -> std::optional<std::string> {
      std::error_code e;
      if (!fs::is_directory(f, e)) return std::nullopt;
      return fs::canonical(f).string();
    };
    services_.random = &system_random();
    services_.limits = {4096, 4, 15u << 20, 100u << 20};
    state_.is_running = true;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A volume list that reports `free` bytes for the test folder and records each look-up.
  void report_free(std::uint64_t free) {
    services_.list_volumes = [this, free]() -> Result<std::vector<VolumeEntry>> {
      ++lookups_;
      if (on_lookup_) on_lookup_(lookups_);
      VolumeEntry volume;
      volume.mount_point = folder_.string();
      volume.filesystem = "ext4";
      volume.total_bytes = 1u << 30;
      volume.free_bytes = free;
      volume.media = MediaKind::kSolidState;
      volume.device = "/dev/nvme0n1p1";
      volume.disk_name = "nvme0n1";
      return std::vector<VolumeEntry>{volume};
    };
  }

  void expect_finished(const std::string& status = "NVMe free disk space sanitization complete.") {
    EXPECT_FALSE(state_.is_running);
    EXPECT_EQ(state_.progress_pct, 100.0);
    EXPECT_EQ(state_.status_text, status);
    EXPECT_TRUE(fs::is_empty(folder_)) << "part files left behind";
  }

  fs::path folder_;
  FreeSpaceServices services_;
  JobState state_;
  std::atomic<bool>& cancel_ = *state_.cancel_flag;
  int lookups_ = 0;
  std::function<void(int)> on_lookup_;
};

// The status texts name the kind of disk only when the system said which it is.
TEST(FreeSpaceDeviceWord, FollowsTheDisk) {
  const struct {
    const char* disk;
    MediaKind media;
    bool is_removable;
    const char* word;
  } cases[] = {
      {"nvme0n1", MediaKind::kSolidState, false, "NVMe"}, {"sda", MediaKind::kSolidState, false, "SSD"},
      {"sdb", MediaKind::kRotating, false, "HDD"},        {"loop3", MediaKind::kRotating, false, "HDD"},
      {"sdc", MediaKind::kSolidState, true, "USB"},       {"dm-0", MediaKind::kUnknown, false, ""},
      {"", MediaKind::kSolidState, false, ""},
  };
  for (const auto& c : cases) {
    VolumeEntry volume;
    volume.disk_name = c.disk;
    volume.media = c.media;
    volume.is_removable = c.is_removable;
    EXPECT_EQ(device_word(volume), c.word) << c.disk;
  }
  EXPECT_EQ(device_word(std::nullopt), "");
  FreeSpaceFill fill;
  fill.is_folder = true;
  fill.bytes_written = 4096;
  EXPECT_EQ(free_space_end_text("/mnt/x", fill), "Free disk space sanitization complete.");
  fill.device_word = "HDD";
  EXPECT_EQ(free_space_end_text("/mnt/x", fill), "HDD free disk space sanitization complete.");
}

TEST_F(FreeSpaceJobTest, NearlyFullVolumeWritesNothing) {
  report_free(10u << 20);
  state_.bytes_written = 12345;  // a previous job's figure
  run_free_space_job(folder_.string(), state_, services_);
  EXPECT_EQ(state_.bytes_written, 0u);
  EXPECT_EQ(lookups_, 2);  // the starting free space, then the check before the first part
  // Nothing written is never "complete".
  expect_finished("Free space was not wiped: nothing was written to the volume of " + folder_.string() +
                  " (it had no free space beyond what is kept free, or took no data).");
}

TEST_F(FreeSpaceJobTest, CancelDuringAPartDeletesEveryPart) {
  report_free(1u << 30);
  std::vector<std::string> seen_parts;
  on_lookup_ = [&](int lookup) {
    for (const auto& entry : fs::directory_iterator(folder_)) seen_parts.push_back(entry.path().filename());
    if (lookup == 4) cancel_ = true;  // the check before part 3
  };
  run_free_space_job(folder_.string(), state_, services_);
  // Parts 1 and 2 were written whole (4 buffers each); part 3 stopped before writing.
  EXPECT_EQ(state_.bytes_written, 8u * 4096);
  EXPECT_DOUBLE_EQ(state_.progress_pct, 100.0);
  ASSERT_GE(seen_parts.size(), 3u);
  for (const std::string& name : seen_parts) {
    EXPECT_TRUE(name.starts_with("_vorn_wipe_part_")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(name.size(), std::string("_vorn_wipe_part_1_abcdefgh.tmp").size()) << name;
  }
  expect_finished("NVMe free disk space sanitization cancelled; the free space was only partly overwritten.");
}

// The part list is told of each part before the part exists (so a kill at any moment
// leaves every part listed) and is emptied once the parts are gone.
TEST_F(FreeSpaceJobTest, PartListIsKeptWhileTheJobRuns) {
  report_free(1u << 30);
  std::vector<std::vector<fs::path>> lists;
  services_.part_list_changed = [&](const std::vector<fs::path>& parts) {
    if (!parts.empty()) {
      EXPECT_FALSE(fs::exists(parts.back())) << "listed after it was created";
    }
    lists.push_back(parts);
    return true;
  };
  on_lookup_ = [&](int lookup) {
    if (lookup == 3) cancel_ = true;  // the check before part 2
  };
  run_free_space_job(folder_.string(), state_, services_);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].size(), 1u);
  EXPECT_EQ(lists[1].size(), 2u);
  EXPECT_EQ(lists[1][0], lists[0][0]);
  EXPECT_TRUE(lists[2].empty());
  expect_finished("NVMe free disk space sanitization cancelled; the free space was only partly overwritten.");
}

// A part that could not be listed would be found by nobody after a crash: none is made.
TEST_F(FreeSpaceJobTest, NoPartIsMadeThatCannotBeListed) {
  report_free(1u << 30);
  services_.part_list_changed = [](const std::vector<fs::path>&) { return false; };
  run_free_space_job(folder_.string(), state_, services_);
  EXPECT_TRUE(fs::is_empty(folder_));
  expect_finished("Free space was not wiped: the list of its temporary files could not be stored (the data folder "
                  "and the temp folder are full or unwritable), and a file left unlisted by a crash would keep the "
                  "volume full.");
}

TEST_F(FreeSpaceJobTest, MissingOrNonFolderTargetFinishesAtOnce) {
  report_free(1u << 30);
  std::ofstream(folder_ / "file") << "x";
  for (const fs::path& target : {folder_ / "missing", folder_ / "file"}) {
    state_.is_running = true;
    state_.bytes_written = 12345;
    run_free_space_job(target.string(), state_, services_);
    EXPECT_EQ(lookups_, 0);
    EXPECT_FALSE(state_.is_running);
    EXPECT_EQ(state_.bytes_written, 0u) << "a previous job's figure is shown";
    EXPECT_EQ(state_.status_text,
              "Free space was not wiped: " + target.string() + " does not exist or is not a folder.");
  }
  EXPECT_TRUE(fs::exists(folder_ / "file"));
}

// Root writes anywhere, so the folder refuses creation through a fake check instead.
// Checked, then gone before the fill holds it: nothing is written anywhere else.
TEST_F(FreeSpaceJobTest, FolderGoneBeforeTheFillHoldsItIsNotReportedWiped) {
  report_free(1u << 30);
  const fs::path gone = folder_ / "gone";
  services_.existing_folder = [&gone](const std::string&) -> std::optional<std::string> { return gone.string(); };
  run_free_space_job(gone.string(), state_, services_);
  expect_finished("Free space was not wiped: " + gone.string() + " does not exist or is not a folder.");
  EXPECT_EQ(state_.bytes_written, 0u);
}

// On a real volume: fill it until the write fails, delete the parts, and prove on the
// raw image that a deleted file's old content is overwritten.
TEST(FreeSpaceJobOnVolume, OverwritesTheContentOfDeletedFiles) {
  testing::ScratchVolume volume(64);
  if (!volume.unavailable_reason().empty()) SKIP_OR_FAIL_IN_CI() << volume.unavailable_reason();
  const std::string marker = "VORN-FREE-SPACE-MARKER-7f3a9c";
  {
    std::ofstream out(volume.mount_point() / "secret.txt", std::ios::binary);
    for (int i = 0; i < 20000; ++i) out << marker;
  }
  ASSERT_TRUE(testing::run_quietly("sync"));
  fs::remove(volume.mount_point() / "secret.txt");
  ASSERT_TRUE(testing::run_quietly("sync"));
  ASSERT_TRUE(volume.unmount());
  const std::size_t before = volume.image_count(marker);
  ASSERT_EQ(before, 20000u) << "deleting alone should leave the content on the volume";
  ASSERT_TRUE(volume.mount());
  // ext4 keeps a few clusters back even from root (for delayed allocation); release
  // them so the fill can reach every free block of this small volume.
  ASSERT_TRUE(testing::run_quietly("for f in /sys/fs/ext4/$(basename $(findmnt -n -o SOURCE '" +
                                   volume.mount_point().string() + "'))/reserved_clusters; do echo 0 > $f; done"));

  auto state = create_job_state();
  state->is_running = true;
  FreeSpaceServices services;
  services.list_volumes = platform::list_volumes;
  services.existing_folder = [](const std::string& f) -> std::optional<std::string> { return fs::canonical(f).string(); };
  services.random = &system_random();
  // When the volume is full, before the parts go: no block is free, and where the marker
  // still lies. A block ext4 took for a part's extent tree is metadata, which no write
  // through a file reaches; it is freed with the part and may keep old bytes. Any other
  // hit is a block the fill could have reached and did not.
  const std::uint64_t block_bytes = std::stoull(testing::output_of("stat -f -c %S '" + volume.mount_point().string() + "'"));
  // What the image says of a block: whether it is in use, and which inode and name hold it.
  const auto owner_of = [&](std::uint64_t block) {
    const std::string n = std::to_string(block);
    // testb needs the bitmaps, which debugfs's catastrophic mode does not read.
    std::string said = testing::output_of("debugfs -R 'testb " + n + "' '" + volume.image().string() + "' 2>/dev/null");
    const std::string owner = volume.debugfs("icheck " + n);
    said += owner;
    std::smatch inode;
    if (std::regex_search(owner, inode, std::regex(n + R"(\s+(\d+))"))) said += volume.debugfs("ncheck " + inode[1].str());
    return said;
  };
  std::set<std::uint64_t> extent_tree_blocks;
  std::uint64_t free_blocks_at_full = 0;
  std::vector<std::uint64_t> reachable_hits;
  services.before_parts_removed = [&] {
    // Freezing writes the journal out to its places: debugfs then reads the parts'
    // extent trees as they are, not as they were at the last checkpoint.
    const std::string mount = "'" + volume.mount_point().string() + "'";
    ASSERT_TRUE(testing::run_quietly("fsfreeze -f " + mount + "; fsfreeze -u " + mount));
    free_blocks_at_full = std::stoull(testing::output_of("stat -f -c %f '" + volume.mount_point().string() + "'"));
    for (const auto& entry : fs::directory_iterator(volume.mount_point())) {
      if (!entry.path().filename().string().starts_with("_vorn_wipe_part_")) continue;
      struct stat status {};
      ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
      const std::string extents = volume.debugfs("stat <" + std::to_string(status.st_ino) + ">");
      const std::regex tree_block(R"(\(ETB\d+\):(\d+))");
      for (auto m = std::sregex_iterator(extents.begin(), extents.end(), tree_block); m != std::sregex_iterator(); ++m) {
        extent_tree_blocks.insert(std::stoull((*m)[1].str()));
      }
    }
    for (const std::uint64_t block : volume.image_blocks_holding(marker, block_bytes)) {
      if (!extent_tree_blocks.contains(block)) {
        reachable_hits.push_back(block);
        ADD_FAILURE() << "block " << block << " at full:\n" << owner_of(block)
                      << testing::output_of("filefrag -v " + volume.mount_point().string() + "/_vorn_wipe_part_* 2>&1")
                      << testing::output_of("df -B1 '" + volume.mount_point().string() + "'");
      }
    }
  };
  run_free_space_job(volume.mount_point().string(), *state, services);

  EXPECT_FALSE(state->is_running);
  EXPECT_GT(state->bytes_written, 20u << 20);
  for (const auto& entry : fs::directory_iterator(volume.mount_point())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("_vorn_wipe_part_")) << entry.path();
  }
  ASSERT_TRUE(volume.unmount());
  // Root may take every block here, so one left free is one the fill did not write,
  // whether or not the marker happened to lie in it.
  EXPECT_EQ(free_blocks_at_full, 0u) << "blocks left free when the fill stopped";
  EXPECT_EQ(reachable_hits, std::vector<std::uint64_t>()) << "blocks the fill could reach still hold the content";
  // After the parts go, the content is found at most in those extent-tree blocks.
  const std::vector<std::uint64_t> left = volume.image_blocks_holding(marker, block_bytes);
  for (const std::uint64_t block : left) {
    EXPECT_TRUE(extent_tree_blocks.contains(block)) << "block " << block << " after the job:\n" << owner_of(block);
  }
  std::printf("old content left in %zu block(s), extent-tree blocks taken by the fill: %zu (%zu marker copies of %zu)\n",
              left.size(), extent_tree_blocks.size(), volume.image_count(marker), before);
}

}  // namespace
}  // namespace vorn
