// The engine against a real ext4 volume: a small image the test makes and
// loop-mounts in its own temporary folder. Needs root; says so when skipped.
#include <gtest/gtest.h>

#include <regex>

#include "engine/item_processing.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_test_support.hpp"
#include "engine/trim_request.hpp"
#include "platform/child_process.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

platform::ChildOutcome run_tool(const std::string& program, const std::vector<std::string>& args) {
  auto outcome = platform::run_program(program, args, std::chrono::seconds(60));
  if (!outcome.is_ok()) return platform::ChildOutcome{-1, false, "", outcome.status().message()};
  return outcome.value();
}

class LoopVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run_tool("id", {"-u"}).standard_output != "0\n") SKIP_OR_FAIL_IN_CI() << "needs root to loop-mount an ext4 image";
    image_ = folder_ / "volume.img";
    mount_point_ = folder_ / "mnt";
    fs::create_directories(mount_point_);
    fs::resize_file(write_empty(image_), 32u << 20);
    const auto made = run_tool("mkfs.ext4", {"-q", "-F", "-b", "4096", image_});
    ASSERT_EQ(made.exit_code, 0) << made.standard_error;
    const auto mounted = run_tool("mount", {"-o", "loop", image_, mount_point_});
    if (mounted.exit_code != 0) SKIP_OR_FAIL_IN_CI() << "cannot loop-mount here: " << mounted.standard_error;
    is_mounted_ = true;
  }

  void TearDown() override {
    for (const std::string& path : immutable_) run_tool("chattr", {"-i", path});
    unmount();
  }

  void unmount() {
    if (is_mounted_) run_tool("umount", {mount_point_});  // -o loop detaches the device too
    is_mounted_ = false;
  }

  void make_immutable(const std::string& path) {
    ASSERT_EQ(run_tool("chattr", {"+i", path}).exit_code, 0);
    immutable_.push_back(path);
  }

  static std::string write_empty(const std::string& path) {
    write_file(path, "");
    return path;
  }

  ShredRunSummary shred(FakeEnvironment& environment, const ShredJobParams& params) {
    RecordedRun state;
    return run_shred(params, state, environment.services());
  }

  // The byte offset of the file's first block in the image.
  std::uint64_t image_offset_of(const std::string& path) {
    const auto frag = run_tool("filefrag", {"-v", "-b4096", path});
    std::smatch match;
    const std::regex first_extent(R"(\n\s*0:\s+0\.\.\s*\d+:\s+(\d+)\.\.)");
    if (!std::regex_search(frag.standard_output, match, first_extent)) return 0;
    return std::stoull(match[1]) * 4096;
  }

  TempFolder folder_;
  std::string image_;
  std::string mount_point_;
  bool is_mounted_ = false;
  std::vector<std::string> immutable_;
};

TEST_F(LoopVolume, ShreddedContentIsGoneFromTheRawImage) {
  const std::string mount = mount_point_;
  write_file(mount + "/nist.bin", marked_content(300000, "VORN-NIST-SECRET-"));
  write_file(mount + "/docs/dod.bin", marked_content(300000, "VORN-DOD-SECRET-"));
  write_file(mount + "/control.bin", marked_content(100000, "VORN-CONTROL-KEPT-"));
  ASSERT_EQ(run_tool("sync", {}).exit_code, 0);

  FakeEnvironment environment;
  EXPECT_EQ(shred(environment, job_with("nist_clear", {mount + "/nist.bin"})).successful_items, 1u);
  EXPECT_EQ(shred(environment, job_with("dod_3pass", {mount + "/docs"})).successful_items, 2u);
  unmount();

  const std::string raw = read_file(image_);
  ASSERT_EQ(raw.size(), 32u << 20);
  EXPECT_EQ(raw.find("VORN-NIST-SECRET-"), std::string::npos);
  EXPECT_EQ(raw.find("VORN-DOD-SECRET-"), std::string::npos);
  // The search itself works: what was not shredded is still there.
  EXPECT_NE(raw.find("VORN-CONTROL-KEPT-"), std::string::npos);
}

// The machine's services keep the volume list for the run; a mount made while the
// run goes on must still be refused, as a fresh read of the mount table would.
TEST_F(LoopVolume, MountMadeDuringTheRunIsRefused) {
  const std::string first = folder_ / "first.txt";
  const std::string later_mount = folder_ / "later";
  write_file(first, "x");
  fs::create_directories(later_mount);
  RecordingFileSystem recorder;
  bool is_bound = false;
  recorder.on_remove_file = [&](const std::string&) -> std::optional<Status> {
    if (!is_bound) is_bound = run_tool("mount", {"--bind", mount_point_, later_mount}).exit_code == 0;
    return std::nullopt;
  };
  ShredServices services = system_shred_services();
  services.file_system = &recorder;
  ShredJobParams params = job_with("nist_clear", {first, later_mount});
  params.issue_trim = false;
  RecordedRun state;
  const ShredRunSummary summary = run_shred(params, state, services);
  if (is_bound) run_tool("umount", {later_mount});
  ASSERT_TRUE(is_bound);
  ASSERT_EQ(summary.items.size(), 2u);
  EXPECT_EQ(summary.items[0].status, "SUCCESS");
  EXPECT_EQ(summary.items[1].status, "FAILED");
  EXPECT_EQ(summary.items[1].error, "CRITICAL PROTECTION: Cannot shred root drive (" + later_mount +
                                        "). Operation refused.");
}

TEST_F(LoopVolume, UndeletableFilesGiveTheirRows) {
  const std::string mount = mount_point_;
  // In an immutable folder the file can be overwritten but not renamed or deleted.
  write_file(mount + "/locked/secret.txt", marked_content(20000, "VORN-LOCKED-"));
  make_immutable(mount + "/locked");
  // An immutable file cannot even be opened for writing.
  write_file(mount + "/frozen.txt", "frozen content");
  make_immutable(mount + "/frozen.txt");

  FakeEnvironment environment;
  const ShredRunSummary summary =
      shred(environment, job_with("nist_clear", {mount + "/locked/secret.txt", mount + "/frozen.txt"}));
  ASSERT_EQ(summary.items.size(), 2u);
  const ShredItemResult& locked = summary.items[0];
  EXPECT_EQ(locked.status, "FAILED");
  EXPECT_EQ(locked.error, kFileNotDeleted);
  EXPECT_EQ(locked.passes_completed, 1u);
  EXPECT_TRUE(locked.verification_passed);
  EXPECT_EQ(fs::file_size(mount + "/locked/secret.txt"), 0u);

  const ShredItemResult& frozen = summary.items[1];
  EXPECT_EQ(frozen.status, "FAILED");
  EXPECT_EQ(frozen.error,
            "Cannot open file for writing: Operation not permitted: the entry is marked immutable (chattr +i); "
            "root can clear that with chattr -i");
  EXPECT_EQ(read_file(mount + "/frozen.txt"), "frozen content");
}

TEST_F(LoopVolume, TrimIsRequestedForTheSolidStateVolume) {
  const std::string mount = mount_point_;
  write_file(mount + "/a.bin", marked_content(50000));
  write_file(mount + "/b.bin", marked_content(50000));
  FakeEnvironment environment;
  environment.profile.is_ssd = true;
  environment.profile.mount_point = mount;
  std::vector<TrimVolumeSet> requested;
  std::vector<int> fstrim_exit_codes;
  ShredServices services = environment.services();
  services.issue_trim = [&](const TrimVolumeSet& volumes) {
    requested.push_back(volumes);
    issue_trim_requests(volumes, [&](const std::string& program, const std::vector<std::string>& args) {
      fstrim_exit_codes.push_back(run_tool(program, args).exit_code);
    });
  };
  RecordedRun state;
  const ShredRunSummary summary =
      run_shred(job_with("quick_zero", {mount + "/a.bin", mount + "/b.bin"}), state, services);
  EXPECT_EQ(summary.successful_items, 2u);
  EXPECT_EQ(summary.failed_items, 0u);
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0], TrimVolumeSet{mount});
  EXPECT_EQ(fstrim_exit_codes, std::vector<int>{0});

  // The real runner on the same volume: its outcome changes nothing reported.
  write_file(mount + "/c.bin", "c");
  ShredServices real_trim = environment.services();
  real_trim.issue_trim = [](const TrimVolumeSet& volumes) {
    issue_trim_requests(volumes, run_program_ignoring_outcome);
  };
  const ShredRunSummary second = run_shred(job_with("quick_zero", {mount + "/c.bin"}), state, real_trim);
  EXPECT_EQ(second.successful_items, 1u);
}

// The read-back must see the device, not the page cache that just wrote the pass:
// change the file's block in the image behind the file system's back.
TEST_F(LoopVolume, ReadBackSeesTheDeviceNotTheCache) {
  const std::string mount = mount_point_;
  for (const bool drop_cache : {true, false}) {
    const std::string path = mount + "/device_" + std::to_string(drop_cache) + ".bin";
    write_file(path, marked_content(65536, "VORN-DEVICE-"));
    ASSERT_EQ(run_tool("sync", {}).exit_code, 0);
    RecordingFileSystem recorder;
    recorder.suppress_drop_cached_pages = !drop_cache;
    std::uint64_t offset = 0;
    recorder.before_drop_cached_pages = [&](const std::string& file) {
      offset = image_offset_of(file);
      std::fstream image(image_, std::ios::in | std::ios::out | std::ios::binary);
      image.seekp(static_cast<std::streamoff>(offset + 10));
      image.write("CORRUPT", 7);
    };
    FakeEnvironment environment;
    environment.file_system = &recorder;
    const ShredItemResult item = shred(environment, job_with("nist_clear", {path})).items.at(0);
    ASSERT_GT(offset, 0u) << "filefrag found no block";
    if (drop_cache) {
      EXPECT_EQ(item.status, "FAILED");
      EXPECT_EQ(item.error, kVerificationFailed);
    } else {
      // Without dropping the cache the check reads back its own memory and passes.
      EXPECT_EQ(item.status, "SUCCESS");
    }
  }
}

}  // namespace
}  // namespace vorn
