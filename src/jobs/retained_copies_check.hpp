// The record's statement of what may keep old copies and names on a job's Windows
// volume (NTFS or ReFS): its shadow copies and its change journal, checked once when
// the certificate is assembled, within a time limit, and never changed by us.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "certificate/certificate_record.hpp"
#include "util/status.hpp"

namespace vorn {

// How the facts are asked: the platform's own calls, or a test's.
struct RetainedCopiesProbe {
  bool is_available = false;  // false where the system keeps neither (Linux)
  std::function<Result<std::uint64_t>(const std::string& volume_root)> count_shadow_copies;
  std::function<Result<bool>(const std::string& volume_root)> is_change_journal_active;
  // WMI can hang: what has not answered by then is "not checked".
  std::chrono::milliseconds time_limit{6000};
};

RetainedCopiesProbe system_retained_copies_probe();

// Whether a record of a job on this file system ("NTFS", as the record names it) says
// what its volume retains.
bool is_windows_volume_filesystem(std::string_view filesystem);

// The member for a job on `volume_root` ("C:\") with file system `filesystem`; nothing
// for any other file system or where the probe is not available. `shown_volume` is the
// volume as the record names it (masked as its "mount_point" is). Blocks for at most
// the probe's time limit; a probe still running then is left to finish on its own.
std::optional<RetainedCopiesRecord> check_retained_copies(std::string_view filesystem, const std::string& volume_root,
                                                          const std::string& shown_volume,
                                                          const RetainedCopiesProbe& probe);

// The texts the record carries, from what the probe answered.
std::string shadow_copies_text(const Result<std::uint64_t>& answer, const std::string& shown_volume);
std::string change_journal_text(const Result<bool>& answer);

// Said of a fact whose check did not answer within the time limit.
inline constexpr std::string_view kNotAnsweredInTime = "not checked: the system did not answer in time";

}  // namespace vorn
