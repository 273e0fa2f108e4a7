// The passes over one open file: the hash of its original content read just ahead
// of the first pass, the passes themselves, and the read-back of the last one. What
// is opened, renamed and deleted around them is item_processing's.
// One OriginalContentHash may run a reader thread of its own; everything else runs on
// the caller's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/item_processing.hpp"
#include "platform/file_system.hpp"
#include "util/sha256.hpp"

namespace vorn {

// A zero-filled buffer that is wiped again when released.
class WipedBuffer {
 public:
  explicit WipedBuffer(std::size_t size) : bytes_(size, 0) {}
  ~WipedBuffer();
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  std::span<std::uint8_t> span() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// SHA-256 of a file's original content, read in 64 KiB steps at explicit offsets
// (the file position the passes use is left alone). A shredded file is hashed just
// ahead of its first pass: every stretch is read before that pass overwrites it, so
// the one open serves both and the device reads and writes at the same time.
//
// With `read_ahead`, and a file that allows it, the hash runs on a thread of its own
// ahead of the writer: hashing costs about as much time as writing, and the two then
// overlap instead of adding up. The writer still waits at each chunk until the
// original bytes of that chunk have been hashed.
class OriginalContentHash {
 public:
  OriginalContentHash(platform::OpenFile& file, bool read_ahead);
  ~OriginalContentHash();
  OriginalContentHash(const OriginalContentHash&) = delete;
  OriginalContentHash& operator=(const OriginalContentHash&) = delete;

  // Returns once the content up to `end` (or to the end of the file, when that comes
  // first) has been hashed.
  void cover(std::uint64_t end);
  // Hashes the rest up to the end of the file; nothing when a read failed.
  std::optional<std::string> finish();

 private:
  void read_step();
  void read_ahead_to_end();

  platform::OpenFile& file_;
  WipedBuffer buffer_;
  Sha256 hash_;
  // Owned by whoever reads: the reader thread while it runs, else the caller.
  std::uint64_t hashed_ = 0;
  bool has_failed_ = false;
  bool is_at_end_ = false;

  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable progressed_;
  std::uint64_t published_ = 0;  // under mutex_
  bool is_done_ = false;         // under mutex_
};

struct PassOutcome {
  std::uint64_t passes_completed = 0;
  // Set when the last pass was written but its flush was left to the caller
  // (`flush_last_pass`): it does not count as completed until then.
  bool is_last_flush_pending = false;
  // The item's error text when the passes stopped: the step, the pass and the byte
  // offset where it failed, then the system's reason.
  std::optional<std::string> failure;
};

// Writes every pass of the job's algorithm over [0, length) through one buffer of at
// most 1 MiB, flushing after each. Each chunk's bytes are wiped as soon as they are
// written, so overwrite data never outlives a write. With `original`, each stretch of
// the original content is hashed just before the first pass overwrites it. With
// `leaves_last_flush`, the last pass is only started on its way to the device: the
// caller flushes it (flush_last_pass) before anything reads or removes the file, and
// meanwhile the next file's passes need not wait for the device.
PassOutcome write_passes(platform::OpenFile& file, std::uint64_t length, ItemContext& context,
                         OriginalContentHash* original, bool leaves_last_flush = false);

// The flush write_passes left: afterwards the outcome counts the last pass, or names
// the failed flush.
void flush_last_pass(platform::OpenFile& file, std::uint64_t length, std::size_t pass_count, PassOutcome& outcome);

// Samples the file at the read-back offsets against the last pass; false when a
// sample differs or cannot be read.
bool read_back_matches(platform::OpenFile& file, std::uint64_t length, const SanitizationAlgorithm& algorithm);

}  // namespace vorn
