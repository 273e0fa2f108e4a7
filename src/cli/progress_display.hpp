// A job's progress on standard error: a bar with bytes, speed and time left when
// standard error is a terminal, one JSON line a second for other programs with
// --progress=jsonl, nothing otherwise. Standard output stays for the result.
#pragma once

#include <chrono>
#include <string>

#include "util/json_text.hpp"

namespace vorn::cli {

enum class ProgressMode { kNone, kBar, kJsonLines };

// From --progress (bar, jsonl, none) and whether standard error is a terminal; an
// unknown word gives nothing (the caller reports it).
std::optional<ProgressMode> progress_mode(const std::optional<std::string>& option, bool is_error_terminal);

// One line of the bar from a status reply (the /api/status object), at most `columns`
// wide.
std::string progress_bar_line(const Json& status, int columns);

class ProgressDisplay {
 public:
  explicit ProgressDisplay(ProgressMode mode) : mode_(mode) {}
  void show(const Json& status);
  // Ends the bar's line so what follows starts on its own.
  void finish();

 private:
  ProgressMode mode_;
  bool has_bar_ = false;
  std::chrono::steady_clock::time_point last_line_{};
};

}  // namespace vorn::cli
