#include "platform/volume_entry.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

VolumeEntry volume(const char* mount_point) {
  VolumeEntry entry;
  entry.mount_point = mount_point;
  return entry;
}

TEST(VolumeMatching, WholeComponentsDeepestFirst) {
  const std::vector<VolumeEntry> volumes = {volume("/mnt/usb/inner"), volume("/media/ann/My Stick"),
                                            volume("/mnt/usb"), volume("/")};
  const struct {
    const char* path;
    const char* mount_point;  // nullptr: no volume
  } cases[] = {
      {"/mnt/usb/x", "/mnt/usb"},
      {"/mnt/usb", "/mnt/usb"},
      {"/mnt/usb/", "/mnt/usb"},
      {"/mnt/usb/inner/y", "/mnt/usb/inner"},
      {"/mnt/usb/innerx", "/mnt/usb"},
      {"/mnt/usb2/x", "/"},
      {"/mnt/usbx", "/"},
      {"/MNT/usb/x", "/"},  // Linux paths are case sensitive
      {"/media/ann/My Stick/a b.txt", "/media/ann/My Stick"},
      {"/media/ann/My", "/"},
      {"/", "/"},
      {"relative/file.txt", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<VolumeEntry> found = find_volume(volumes, c.path);
    if (c.mount_point == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.path;
    } else {
      ASSERT_TRUE(found.has_value()) << c.path;
      EXPECT_EQ(found->mount_point, c.mount_point) << c.path;
    }
  }
}

TEST(VolumeMatching, FirstEntryWinsAndEmptyListFindsNothing) {
  // The list order decides, not the length of the match: callers order deepest first.
  EXPECT_EQ(find_volume({volume("/"), volume("/mnt/usb")}, "/mnt/usb/x")->mount_point, "/");
  EXPECT_FALSE(find_volume({}, "/x").has_value());
  EXPECT_TRUE(mount_point_holds("/mnt/usb/", "/mnt/usb/x"));
  EXPECT_FALSE(mount_point_holds("", "/x"));
}

// Windows drives: the letter's case and the separator do not matter, whole names do.
TEST(VolumeMatching, DrivesMatchWithoutRegardToCaseOrSeparator) {
  const std::vector<VolumeEntry> volumes = {volume("D:\\"), volume("C:\\"), volume("/")};
  const struct {
    const char* path;
    const char* mount_point;  // nullptr: no volume
  } cases[] = {
      {"D:\\secret.txt", "D:\\"}, {"d:/Users/ann", "D:\\"},  {"D:", "D:\\"},
      {"c:\\WINDOWS", "C:\\"},    {"C:/", "C:\\"},           {"D:x", nullptr},
      {"E:\\x", nullptr},          {"\\\\server\\share", nullptr}, {"/d:/x", "/"},
  };
  for (const auto& c : cases) {
    const std::optional<VolumeEntry> found = find_volume(volumes, c.path);
    if (c.mount_point == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.path;
    } else {
      ASSERT_TRUE(found.has_value()) << c.path;
      EXPECT_EQ(found->mount_point, c.mount_point) << c.path;
    }
  }
  EXPECT_TRUE(is_same_mount_point("D:\\", "d:/"));
  EXPECT_TRUE(is_same_mount_point("D:", "D:\\"));
  EXPECT_FALSE(is_same_mount_point("D:\\", "E:\\"));
  EXPECT_FALSE(is_same_mount_point("/mnt/USB", "/mnt/usb"));
  EXPECT_TRUE(is_drive_root("e:/"));
  EXPECT_FALSE(is_drive_root("E:/x"));
  EXPECT_FALSE(is_drive_root("/"));
}

}  // namespace
}  // namespace vorn
