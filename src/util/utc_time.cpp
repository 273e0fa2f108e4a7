// UTC calendar formatting with C++20 chrono (thread-safe, locale-free).
#include "util/utc_time.hpp"

#include <array>
#include <cstdio>

namespace vorn {
namespace {

struct CalendarTime {
  int year;
  unsigned month;  // 1..12
  unsigned day;
  // Within one day, so int everywhere (long is 32-bit on Windows, 64-bit on Linux).
  int hours, minutes, seconds;
};

CalendarTime to_calendar(SystemTime when) {
  using namespace std::chrono;
  const auto day_start = floor<days>(when);
  const year_month_day date{day_start};
  const hh_mm_ss<seconds> clock{floor<seconds>(when - day_start)};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

}  // namespace

std::string format_utc_timestamp(SystemTime when) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const CalendarTime t = to_calendar(when);
  char text[64];
  std::snprintf(text, sizeof text, "%02u %s %04d %02d:%02d:%02d UTC", t.day, kMonths[t.month - 1], t.year,
                t.hours, t.minutes, t.seconds);
  return text;
}

std::string format_utc_compact(SystemTime when) {
  const CalendarTime t = to_calendar(when);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", t.year, t.month, t.day, t.hours, t.minutes,
                t.seconds);
  return text;
}

std::string format_utc_iso8601(SystemTime when) {
  const CalendarTime t = to_calendar(when);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hours, t.minutes,
                t.seconds);
  return text;
}

}  // namespace vorn
