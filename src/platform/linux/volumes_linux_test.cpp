// The volume list, storage profile and safety policy on this machine's real mounts.
// As root, a small ext4 image is loop-mounted in a folder the test makes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "storage/safety_policy.hpp"
#include "platform/platform.hpp"
#include "platform/volumes.hpp"
#include "storage/storage_profile.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

std::size_t depth_of(const std::string& path) {
  std::size_t depth = 0;
  for (const auto& part : std::filesystem::path(path).relative_path()) depth += part.empty() ? 0 : 1;
  return depth;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(VolumesOnThisMachine, ListHoldsTheRootVolume) {
  const Result<std::vector<VolumeEntry>> volumes = platform::list_volumes();
  ASSERT_TRUE(volumes.is_ok()) << volumes.status().message();
  const std::optional<VolumeEntry> root = find_volume(volumes.value(), "/");
  if (!root) {
    SKIP_OR_FAIL_IN_CI() << "the root file system (" << platform::filesystem_type_at("/").value_or("?")
                 << ") is not on a block device here";
  }
  EXPECT_EQ(root->mount_point, "/");
  EXPECT_GT(root->total_bytes, 0u);
  std::size_t previous_depth = SIZE_MAX;
  for (const VolumeEntry& volume : volumes.value()) {
    SCOPED_TRACE(volume.mount_point);
    EXPECT_EQ(volume.mount_point.front(), '/');
    EXPECT_FALSE(volume.filesystem.empty());
    EXPECT_LE(volume.free_bytes, volume.total_bytes);
    EXPECT_LE(depth_of(volume.mount_point), previous_depth);  // deepest first
    previous_depth = depth_of(volume.mount_point);
  }
  const Result<std::vector<std::string>> points = platform::list_volume_mount_points();
  ASSERT_TRUE(points.is_ok());
  EXPECT_EQ(points.value().size(), volumes.value().size());

  const StorageProfile profile = detect_storage_profile("/");
  EXPECT_EQ(profile.mount_point, "/");
  EXPECT_EQ(profile.filesystem, upper(root->filesystem));
  EXPECT_EQ(profile.total_bytes, root->total_bytes);
  EXPECT_EQ(profile.is_rotational, root->media == MediaKind::kRotating);
  EXPECT_TRUE(profile.storage_type == "hdd" || profile.storage_type == "nvme_ssd" ||
              profile.storage_type == "usb_flash" || profile.storage_type == "network_share");
}

// Runs a program without a shell; its output is discarded. True when it exits with 0.
bool run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LoopMountedVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      SKIP_OR_FAIL_IN_CI() << "not root: cannot loop-mount an ext4 image";
    }
    std::string pattern = (platform::temp_folder() / "vorn_volumes_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = std::filesystem::canonical(pattern);
    // A space in the mount point: the mount table writes it as \040.
    mount_point_ = folder_ / "loop mnt";
    std::filesystem::create_directory(mount_point_);
    const std::string image = (folder_ / "volume.img").string();
    ASSERT_TRUE(run({"truncate", "-s", "16M", image}));
    if (!run({"mkfs.ext4", "-q", "-F", image})) {
      SKIP_OR_FAIL_IN_CI() << "mkfs.ext4 is not available";
    }
    if (!run({"mount", "-o", "loop", image, mount_point_.string()})) {
      SKIP_OR_FAIL_IN_CI() << "loop devices are not available here (mount -o loop failed)";
    }
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_) {
      EXPECT_TRUE(run({"umount", mount_point_.string()}));
    }
    // Never remove the folder while the image is still mounted in it.
    if (!folder_.empty() && !is_still_mounted()) std::filesystem::remove_all(folder_);
  }

  bool is_still_mounted() const {
    const Result<std::vector<std::string>> points = platform::list_volume_mount_points();
    return !points.is_ok() ||
           std::find(points.value().begin(), points.value().end(), mount_point_.string()) != points.value().end();
  }

  std::filesystem::path folder_;
  std::filesystem::path mount_point_;
  bool mounted_ = false;
};

TEST_F(LoopMountedVolume, PathsInsideMatchTheLoopMount) {
  const std::string inside = (mount_point_ / "file.txt").string();
  std::ofstream(inside) << "data";

  const Result<std::vector<VolumeEntry>> volumes = platform::list_volumes();
  ASSERT_TRUE(volumes.is_ok());
  const std::optional<VolumeEntry> volume = find_volume(volumes.value(), inside);
  ASSERT_TRUE(volume.has_value());
  EXPECT_EQ(volume->mount_point, mount_point_.string());
  EXPECT_EQ(volume->filesystem, "ext4");
  EXPECT_FALSE(volume->is_network);
  EXPECT_GT(volume->total_bytes, 8u << 20);
  EXPECT_LE(volume->total_bytes, 16u << 20);
  EXPECT_GT(volume->free_bytes, 0u);

  const StorageProfile profile = detect_storage_profile(inside);
  EXPECT_EQ(profile.mount_point, mount_point_.string());
  EXPECT_EQ(profile.filesystem, "EXT4");
  EXPECT_EQ(profile.total_bytes, volume->total_bytes);

  const SafetyVerdict at_mount_point = check_target(mount_point_.string());
  EXPECT_FALSE(at_mount_point.allowed);
  EXPECT_EQ(at_mount_point.refusal,
            "CRITICAL PROTECTION: Cannot shred root drive (" + mount_point_.string() + "). Operation refused.");
  EXPECT_FALSE(check_target(mount_point_.string() + "/").allowed);
  const SafetyVerdict inside_verdict = check_target(inside);
  EXPECT_TRUE(inside_verdict.allowed) << inside_verdict.refusal;
}

}  // namespace
}  // namespace vorn
