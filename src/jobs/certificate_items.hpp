// One certificate item object from an engine result: the nine members, held as a
// generic object (members in ascending name order when written).
#pragma once

#include "certificate/certificate_record.hpp"
#include "engine/shred_types.hpp"

namespace vorn {

Json certificate_item_object(const ShredItemResult& result);

}  // namespace vorn
