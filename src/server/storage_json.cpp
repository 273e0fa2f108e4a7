// JSON form of a storage profile.
#include "server/storage_json.hpp"

namespace vorn {
namespace {

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json storage_profile_to_json(const StorageProfile& profile) {
  return Json{{"mount_point", profile.mount_point},
              {"filesystem", profile.filesystem},
              {"storage_type", profile.storage_type},
              {"is_rotational", profile.is_rotational},
              {"is_ssd", profile.is_ssd},
              {"is_nvme", profile.is_nvme},
              {"is_removable", profile.is_removable},
              {"is_network", profile.is_network},
              {"is_cloud_synced", profile.is_cloud_synced},
              {"cloud_provider", text_or_null(profile.cloud_provider)},
              {"total_bytes", profile.total_bytes},
              {"free_bytes", profile.free_bytes},
              {"writable_free_bytes", profile.writable_bytes},
              {"recommended_standard", profile.recommended_standard},
              {"advisory_warning", text_or_null(profile.advisory_warning)},
              {"overwrite_reach", profile.overwrite_reach},
              {"reach_advisory", text_or_null(profile.reach_advisory)}};
}

}  // namespace vorn
