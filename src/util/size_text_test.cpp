#include "util/size_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vorn {
namespace {

TEST(SizeText, FormatsEachUnitBoundary) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1, "1.00 B"},
      {1023, "1023.00 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},  // the division stops before rounding
      {1048576, "1.00 MB"},
      {5ull * 1024 * 1024 * 1024, "5.00 GB"},
      {1099511627776ull, "1.00 TB"},
      {1125899906842624ull, "1024.00 TB"},  // beyond TB stays TB
      {UINT64_MAX, "16777216.00 TB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_size(c.bytes), c.text) << "bytes=" << c.bytes;
  }
}

}  // namespace
}  // namespace vorn
