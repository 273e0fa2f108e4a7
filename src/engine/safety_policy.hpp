// The target safety policy: whether an item of a shred job may be touched at all.
// Refuses raw devices, volume roots, the system root, top-level system folders and
// user-profile roots. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

struct SafetyVerdict {
  bool allowed = true;
  std::string refusal;  // the refusal text when not allowed
};

// Checks one path (as UTF-8 text) against this machine's file system and volumes.
SafetyVerdict check_target(std::string_view path_text);

}  // namespace vorn
