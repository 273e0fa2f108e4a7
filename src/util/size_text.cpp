// Byte count to size text.
#include "util/size_text.hpp"

#include <array>
#include <cstdio>

namespace vorn {

std::string format_size(std::uint64_t bytes) {
  if (bytes == 0) return "0 B";
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
  return text;
}

}  // namespace vorn
