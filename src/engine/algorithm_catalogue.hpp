// The built-in catalogue of seven overwrite algorithms. Fixed at build time; every
// lookup returns an independent copy that a job keeps for its whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class PassType { Zero, One, Fixed, Pattern, Random };

struct OverwritePass {
  std::uint64_t pass_num = 0;  // 1-based
  PassType pass_type = PassType::Zero;
  std::uint8_t fixed_byte = 0;        // the byte of a Fixed pass
  std::vector<std::uint8_t> pattern;  // a Pattern pass's repeating bytes; else empty
  std::string label;
};

struct SanitizationAlgorithm {
  std::string id;
  std::string name;
  std::string standard;
  std::string description;
  std::uint64_t total_passes = 0;
  std::vector<OverwritePass> passes;
  bool requires_verification = false;
  std::optional<std::string> legacy_warning;
};

inline constexpr const char* kDefaultAlgorithmId = "nist_clear";

// The entry whose id equals `id` byte for byte; the nist_clear entry for anything else.
SanitizationAlgorithm get_algorithm(std::string_view id);

// The ids in the order the console lists them.
const std::vector<std::string>& algorithm_listing_order();

}  // namespace vorn
