// UTC time stamps in the two fixed forms used by certificates and run summaries.
// Month names are always English: the formatting never consults the C locale, which
// the desktop toolkit changes at start-up.
#pragma once

#include <chrono>
#include <string>

namespace vorn {

using SystemTime = std::chrono::system_clock::time_point;

// "13 Dec 2026 19:03:54 UTC"
std::string format_utc_timestamp(SystemTime when);

// "20261213-190354", the time part of certificate identifiers.
std::string format_utc_compact(SystemTime when);

// "2026-12-13T19:03:54Z" (ISO 8601), the vault log's time: sorts as text and every
// tool reads it.
std::string format_utc_iso8601(SystemTime when);

}  // namespace vorn
