#include "server/storage_json.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(StorageJson, SeventeenMembersInNameOrderWithNulls) {
  StorageProfile rotating;
  rotating.mount_point = "/mnt/disk";
  rotating.filesystem = "EXT4";
  rotating.storage_type = "hdd";
  rotating.is_rotational = true;
  rotating.is_ssd = false;
  rotating.is_nvme = false;
  rotating.total_bytes = 18446744073709551615ull;
  rotating.free_bytes = 0;
  rotating.writable_bytes = 7;
  rotating.recommended_standard = "NIST SP 800-88 Rev. 2 (Clear)";
  rotating.advisory_warning.reset();
  EXPECT_EQ(to_compact_json(storage_profile_to_json(rotating)),
            R"({"advisory_warning":null,"cloud_provider":null,"filesystem":"EXT4","free_bytes":0,)"
            R"("is_cloud_synced":false,"is_network":false,"is_nvme":false,"is_removable":false,)"
            R"("is_rotational":true,"is_ssd":false,"mount_point":"/mnt/disk","overwrite_reach":"in_place",)"
            R"x("reach_advisory":null,"recommended_standard":"NIST SP 800-88 Rev. 2 (Clear)","storage_type":"hdd",)x"
            R"("total_bytes":18446744073709551615,"writable_free_bytes":7})");

  StorageProfile cloud;
  cloud.is_cloud_synced = true;
  cloud.cloud_provider = "Box";
  cloud.advisory_warning = "a \"quoted\" note";
  const Json json = storage_profile_to_json(cloud);
  EXPECT_EQ(json.size(), 17u);
  EXPECT_EQ(json["cloud_provider"], "Box");
  EXPECT_EQ(json["advisory_warning"], "a \"quoted\" note");
}

}  // namespace
}  // namespace vorn
