// Byte counts as the short text operators read ("1.50 KB").
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// "0 B" for zero; otherwise the count in the largest of B, KB, MB, GB, TB that keeps
// it at or above 1 (dividing by 1024 before any rounding), with two decimals.
std::string format_size(std::uint64_t bytes);

}  // namespace vorn
