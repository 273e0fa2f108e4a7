#include "util/utc_time.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace vorn {
namespace {

SystemTime at_unix_seconds(long long s, int millis = 0) {
  return SystemTime{std::chrono::seconds{s} + std::chrono::milliseconds{millis}};
}

TEST(UtcTime, FormatsBothForms) {
  const struct {
    long long unix_seconds;
    const char* timestamp;
    const char* compact;
    const char* iso8601;
  } cases[] = {
      {0, "01 Jan 1970 00:00:00 UTC", "19700101-000000", "1970-01-01T00:00:00Z"},
      {951782400, "29 Feb 2000 00:00:00 UTC", "20000229-000000", "2000-02-29T00:00:00Z"},  // leap day
      {1797188634, "13 Dec 2026 19:03:54 UTC", "20261213-190354", "2026-12-13T19:03:54Z"},
      {1798761599, "31 Dec 2026 23:59:59 UTC", "20261231-235959", "2026-12-31T23:59:59Z"},
      {-1, "31 Dec 1969 23:59:59 UTC", "19691231-235959", "1969-12-31T23:59:59Z"},  // before the epoch
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_utc_timestamp(at_unix_seconds(c.unix_seconds)), c.timestamp) << c.unix_seconds;
    EXPECT_EQ(format_utc_compact(at_unix_seconds(c.unix_seconds)), c.compact) << c.unix_seconds;
    EXPECT_EQ(format_utc_iso8601(at_unix_seconds(c.unix_seconds)), c.iso8601) << c.unix_seconds;
  }
}

TEST(UtcTime, TruncatesFractionsAndIgnoresLocale) {
  // 999 ms never rounds up into the next second.
  EXPECT_EQ(format_utc_compact(at_unix_seconds(1797188634, 999)), "20261213-190354");
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // may not exist; the check holds either way
  EXPECT_EQ(format_utc_timestamp(at_unix_seconds(1790000000)), "21 Sep 2026 14:13:20 UTC");
  std::setlocale(LC_ALL, previous);
}

}  // namespace
}  // namespace vorn
