// Where a long run reports how far it got. The engines write to it from their worker
// thread; the jobs wing turns it into the status the console polls, tests record it.
// Each call replaces what the previous call of the same kind said.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // The line shown under the progress bar.
  virtual void status(std::string text) = 0;
  // Item `current` (counted from 1) of `total` has begun; the bar stands at `percent`.
  virtual void item(std::uint64_t current, std::uint64_t total, double percent, std::string text) = 0;
  // A shred run's overwrite work: bytes written by all passes so far, of `total`.
  virtual void work(std::uint64_t done, std::uint64_t total) = 0;
  // A free-space fill: bytes of zeros written so far; the bar stands at `percent`.
  virtual void filled(std::uint64_t written, double percent, std::string text) = 0;
};

}  // namespace vorn
