// The mount-table watch against real mounts (root only) and the folder stamp.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/change_watch.hpp"
#include "platform/child_process.hpp"
#include "skip_or_fail.hpp"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

TEST(ChangeWatch, MountAndUnmountAreNoticedOnce) {
  if (::geteuid() != 0) SKIP_OR_FAIL_IN_CI() << "needs root to mount a tmpfs";
  const fs::path folder = fs::temp_directory_path() / ("vorn_watch_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  MountTableWatch watch;
  EXPECT_FALSE(watch.changed());
  ASSERT_EQ(run_program("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", folder.string()},
                        std::chrono::seconds(10)).value().exit_code, 0);
  EXPECT_TRUE(watch.changed());
  EXPECT_FALSE(watch.changed()) << "the notice is consumed";
  run_program("umount", {folder.string()}, std::chrono::seconds(10));
  EXPECT_TRUE(watch.changed());
  fs::remove(folder);
}

TEST(ChangeWatch, FolderStampMovesWhenAnEntryIsAdded) {
  const fs::path folder = fs::temp_directory_path() / ("vorn_stamp_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto before = folder_change_stamp(folder.string());
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(folder_change_stamp(folder.string()), before);
  // Past a coarse clock tick, for kernels without fine-grained change times.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ofstream(folder / "new").put('x');
  EXPECT_NE(folder_change_stamp(folder.string()), before);
  EXPECT_FALSE(folder_change_stamp((folder / "missing").string()).has_value());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vorn::platform
