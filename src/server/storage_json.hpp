// The storage profile's JSON form ("drive" in /api/info and /api/scan).
#pragma once

#include "storage/storage_profile.hpp"
#include "util/json_text.hpp"

namespace vorn {

// All 14 members in ascending name order; an absent cloud_provider or
// advisory_warning is null, never missing.
Json storage_profile_to_json(const StorageProfile& profile);

}  // namespace vorn
