// A mount's reach from its type and options, and an overlay's layers.
#include "storage/overwrite_reach.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(OverwriteReach, MountTypeAndOptionsDecide) {
  struct Case {
    const char* fs_type;
    const char* options;
    OverwriteReach reach;
  };
  // The option data=journal stands last in one row and first in another, so it must be found at
  // either end of the list.
  const std::vector<Case> cases = {
      {"ext4", "rw,errors=remount-ro", OverwriteReach::kInPlace},
      {"ext4", "rw,data=journal", OverwriteReach::kDataJournal},
      {"ext3", "data=journal,rw", OverwriteReach::kDataJournal},
      {"ext4", "rw,data=ordered", OverwriteReach::kInPlace},
      {"xfs", "rw,data=journal", OverwriteReach::kInPlace},  // only ext3/4 know the option
      {"btrfs", "rw,ssd,space_cache=v2", OverwriteReach::kCopyOnWrite},
      {"zfs", "", OverwriteReach::kCopyOnWrite},
      {"f2fs", "rw", OverwriteReach::kLogStructured},
      {"overlay", "lowerdir=/l,upperdir=/u,workdir=/w", OverwriteReach::kOverlay},
      {"vfat", "rw", OverwriteReach::kInPlace},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mount_reach(c.fs_type, c.options), c.reach) << c.fs_type << " " << c.options;
    // An advisory is absent for kInPlace and present for the other four reaches, each of which has
    // a row above.
    EXPECT_EQ(reach_advisory(c.reach).has_value(), c.reach != OverwriteReach::kInPlace);
  }
  EXPECT_EQ(reach_name(OverwriteReach::kDataJournal), "data_journal");
}

TEST(OverwriteReach, OverlayLayersFromOptions) {
  // The literal's double backslash is one character in the string, so the escaped comma belongs to
  // the folder /b,c instead of ending lowerdir. The double colon before /data still yields three
  // layers, with no empty one between.
  const OverlayLayers layers = overlay_layers("rw,lowerdir=/a/top:/b\\,c::/data,upperdir=/up,workdir=/work");
  EXPECT_EQ(layers.lower, (std::vector<std::string>{"/a/top", "/b,c", "/data"}));
  EXPECT_EQ(layers.upper, "/up");
  EXPECT_TRUE(overlay_layers("ro,lowerdir=/x").upper.empty());
}

}  // namespace
}  // namespace vorn
