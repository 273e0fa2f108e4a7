// Linux keeps no shadow copies or change journal of its own volumes; a Windows volume
// mounted here is not asked (its system's services are not running).
#include "platform/retained_copies.hpp"

namespace vorn::platform {

bool keeps_retained_copies() { return false; }

Result<std::uint64_t> count_shadow_copies(std::string_view /*volume_root*/) {
  return Status::error(Status::Kind::kUnsupported, "Linux keeps no shadow copies");
}

Result<bool> is_change_journal_active(std::string_view /*volume_root*/) {
  return Status::error(Status::Kind::kUnsupported, "Linux keeps no change journal");
}

}  // namespace vorn::platform
