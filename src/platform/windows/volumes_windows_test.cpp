// The volume wipe's choices on this machine. Under Wine every drive is a folder of the
// Linux host, so none may be taken; the system drive says what it holds first.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform.hpp"
#include "platform/windows/windows_support.hpp"
#include "storage/volume_selection.hpp"

namespace vorn {
namespace {

TEST(VolumesWindows, TheSystemDriveStaysAndUnderWineNoDriveIsAVolume) {
  const Result<std::vector<VolumeChoice>> choices = list_volume_choices("C:\\nonexistent\\VornShredder");
  ASSERT_TRUE(choices.is_ok()) << choices.status().message();
  ASSERT_FALSE(choices.value().empty());
  const std::string system_root = platform::system_root();  // "C:\\"
  const auto system = std::find_if(choices.value().begin(), choices.value().end(), [&](const VolumeChoice& choice) {
    return is_same_mount_point(choice.volume.mount_point, system_root);
  });
  ASSERT_NE(system, choices.value().end()) << system_root;
  EXPECT_FALSE(system->is_selectable);
  EXPECT_EQ(system->reason, "Holds the operating system (" + system_root + ").");
  if (!platform::runs_under_wine()) GTEST_SKIP() << "the rest is Wine's: its drives are folders of the host";
  for (const VolumeChoice& choice : choices.value()) {
    EXPECT_TRUE(choice.volume.is_host_folder) << choice.volume.mount_point;
    EXPECT_FALSE(choice.is_selectable) << choice.volume.mount_point;
    EXPECT_FALSE(choice.reason.empty()) << choice.volume.mount_point;
  }
  // Wine's Z: is the host's "/": it must never be offered, whatever else it holds.
  const std::optional<VolumeChoice> host_root = find_choice(choices.value(), "z:/");
  if (host_root) {
    EXPECT_NE(host_root->reason.find("Wine"), std::string::npos) << host_root->reason;
  }
}

}  // namespace
}  // namespace vorn
