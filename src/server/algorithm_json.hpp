// The catalogue's JSON form served to the console ("algorithms" in /api/info).
#pragma once

#include "engine/algorithm_catalogue.hpp"
#include "util/json_text.hpp"

namespace vorn {

// {"description","id","legacy_warning" (or null),"name","passes","requires_verification",
//  "standard","total_passes"}; a Fixed pass's "pass_type" is {"Fixed": byte}.
Json algorithm_to_json(const SanitizationAlgorithm& algorithm);

// All seven entries in listing order.
Json algorithm_listing_json();

}  // namespace vorn
