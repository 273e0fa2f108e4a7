// Progress texts of the command line.
#include "cli/progress_display.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/command_context.hpp"
#include "platform/terminal.hpp"
#include "util/size_text.hpp"

namespace vorn::cli {
namespace {

std::string duration_text(double seconds) {
  const auto whole = static_cast<long long>(std::max(0.0, std::round(seconds)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

double number_of(const Json& object, const char* name) {
  const Json* member = json_member(object, name);
  return member != nullptr && member->is_number() ? member->get<double>() : 0.0;
}

}  // namespace

std::optional<ProgressMode> progress_mode(const std::optional<std::string>& option, bool is_error_terminal) {
  if (!option) return is_error_terminal ? ProgressMode::kBar : ProgressMode::kNone;
  if (*option == "jsonl") return ProgressMode::kJsonLines;
  if (*option == "bar") return ProgressMode::kBar;
  if (*option == "none") return ProgressMode::kNone;
  return std::nullopt;
}

std::string progress_bar_line(const Json& status, int columns) {
  const std::uint64_t total = unsigned_member(status, "work_bytes_total", 0);
  const std::uint64_t done = std::min(unsigned_member(status, "work_bytes_done", 0), total);
  const std::uint64_t filled = unsigned_member(status, "bytes_written", 0);
  const double elapsed = number_of(status, "elapsed_seconds");
  double fraction = number_of(status, "progress_pct") / 100.0;
  std::string figures;
  if (total > 0) {
    fraction = static_cast<double>(done) / static_cast<double>(total);
    figures = format_size(done) + " of " + format_size(total);
    const double speed = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
    if (speed > 0) {
      figures += ", " + format_size(static_cast<std::uint64_t>(speed)) + "/s";
      if (done > 0 && done < total) figures += ", " + duration_text(static_cast<double>(total - done) / speed) + " left";
    }
  } else if (filled > 0) {
    figures = format_size(filled) + " written";
  }
  fraction = std::clamp(fraction, 0.0, 1.0);
  constexpr int kBarWidth = 24;
  const int marks = static_cast<int>(fraction * kBarWidth);
  std::string line = "[" + std::string(static_cast<std::size_t>(marks), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - marks), '-') + "] ";
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0));
  line += percent;
  if (!figures.empty()) line += "  " + figures;
  const std::string text = string_member(status, "current_status");
  if (!text.empty()) line += "  " + text;
  // Cut on a character boundary: a status text may hold any UTF-8.
  std::size_t limit = static_cast<std::size_t>(std::max(columns - 1, 20));
  if (line.size() > limit) {
    while (limit > 0 && (static_cast<unsigned char>(line[limit]) & 0xC0) == 0x80) --limit;
    line.resize(limit);
  }
  return line;
}

void ProgressDisplay::show(const Json& status) {
  if (mode_ == ProgressMode::kNone) return;
  if (mode_ == ProgressMode::kBar) {
    print_error("\r\x1b[2K" + progress_bar_line(status, platform::terminal_columns()));
    has_bar_ = true;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (last_line_ != std::chrono::steady_clock::time_point{} && now - last_line_ < std::chrono::seconds(1)) return;
  last_line_ = now;
  Json line{{"bytes_done", unsigned_member(status, "work_bytes_done", 0)},
            {"bytes_total", unsigned_member(status, "work_bytes_total", 0)},
            {"bytes_written", unsigned_member(status, "bytes_written", 0)},
            {"elapsed_seconds", number_of(status, "elapsed_seconds")},
            {"is_running", bool_member(status, "is_running", false)},
            {"item", unsigned_member(status, "current_idx", 0)},
            {"items", unsigned_member(status, "total_items", 0)},
            {"percent", number_of(status, "progress_pct")},
            {"status", string_member(status, "current_status")}};
  print_error(to_compact_json(line) + "\n");
}

void ProgressDisplay::finish() {
  if (has_bar_) print_error("\n");
  has_bar_ = false;
}

}  // namespace vorn::cli
