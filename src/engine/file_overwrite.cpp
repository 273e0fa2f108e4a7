// The passes over one open file, the hash read ahead of them and the read-back.
// Failures become the item's error text; the caller decides what happens to the file.
#include "engine/file_overwrite.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/overwrite_pass.hpp"

namespace vorn {
namespace {

constexpr std::size_t kHashReadBytes = 65536;

// memset through a volatile pointer: a buffer about to be freed must still be
// wiped, and a plain memset there is a dead store the optimiser may drop.
void wipe(std::span<std::uint8_t> bytes) {
  static void* (*const volatile wipe_memory)(void*, int, std::size_t) = std::memset;
  wipe_memory(bytes.data(), 0, bytes.size());
}

// "pass 2 of 3": which pass, so the operator knows how far the overwrite got.
std::string pass_text(std::size_t number, std::size_t total) {
  return "pass " + std::to_string(number) + " of " + std::to_string(total);
}

// "at offset 1048576 of 4194304": where in the file, so a bad stretch of the device
// or a volume that filled up part-way shows in the certificate.
std::string offset_text(std::uint64_t offset, std::uint64_t length) {
  return "at offset " + std::to_string(offset) + " of " + std::to_string(length);
}

// A pass counts only once the device has it: a failed flush may mean the data never
// left the cache.
std::optional<std::string> flush_pass(platform::OpenFile& file, std::uint64_t length, std::size_t index,
                                      std::size_t pass_count) {
  if (Status flushed = file.flush(); !flushed.is_ok()) {
    return "Flush failed: after " + pass_text(index + 1, pass_count) + " (" + std::to_string(length) +
           " bytes written): " + flushed.message();
  }
  return std::nullopt;
}

}  // namespace

WipedBuffer::~WipedBuffer() { wipe(bytes_); }

OriginalContentHash::OriginalContentHash(platform::OpenFile& file, bool read_ahead)
    : file_(file), buffer_(kHashReadBytes) {
  if (!read_ahead || !file.allows_concurrent_reads()) return;
  try {
    reader_ = std::thread([this] { read_ahead_to_end(); });
  } catch (const std::system_error&) {
    // No thread to be had: hash inline, as for a short file.
  }
}

OriginalContentHash::~OriginalContentHash() {
  if (!reader_.joinable()) return;
  stop_.store(true);
  reader_.join();
}

void OriginalContentHash::cover(std::uint64_t end) {
  if (!reader_.joinable()) {
    while (!has_failed_ && !is_at_end_ && hashed_ < end) read_step();
    return;
  }
  std::unique_lock lock(mutex_);
  progressed_.wait(lock, [&] { return is_done_ || published_ >= end; });
}

std::optional<std::string> OriginalContentHash::finish() {
  if (reader_.joinable()) {
    reader_.join();
  } else {
    while (!has_failed_ && !is_at_end_) read_step();
  }
  if (has_failed_ || stop_.load()) return std::nullopt;
  return to_lower_hex(hash_.finish());
}

void OriginalContentHash::read_step() {
  auto got = file_.read_at(hashed_, buffer_.span());
  if (!got.is_ok()) {
    has_failed_ = true;
  } else if (got.value() == 0) {
    // The original end: what a slack-wiping pass writes beyond it is never hashed.
    is_at_end_ = true;
  } else {
    hash_.update(buffer_.span().first(got.value()));
    hashed_ += got.value();
  }
}

void OriginalContentHash::read_ahead_to_end() {
  while (!has_failed_ && !is_at_end_ && !stop_.load()) {
    read_step();
    std::lock_guard lock(mutex_);
    published_ = hashed_;
    progressed_.notify_one();
  }
  std::lock_guard lock(mutex_);
  is_done_ = true;
  progressed_.notify_one();
}

PassOutcome write_passes(platform::OpenFile& file, std::uint64_t length, ItemContext& context,
                         OriginalContentHash* original, bool leaves_last_flush) {
  PassOutcome outcome;
  // No larger than one chunk of this file: a small file wipes only what it used.
  WipedBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kOverwriteChunkBytes)));
  bool has_written = false;
  const bool is_streamed = length > kOverwriteChunkBytes;
  const std::vector<OverwritePass>& passes = context.params.algorithm.passes;
  for (std::size_t index = 0; index < passes.size(); ++index) {
    const OverwritePass& pass = passes[index];
    const std::string this_pass = pass_text(index + 1, passes.size());
    if (Status seek = file.seek(0); !seek.is_ok()) {
      outcome.failure = "Seek failed: before " + this_pass + ": " + seek.message();
      return outcome;
    }
    for (std::uint64_t offset = 0; offset < length;) {
      // A cancel is honoured between chunks only once this file has been touched.
      if (has_written && context.cancel_flag.load()) {
        outcome.failure = kCancelledDuringOverwrite;
        return outcome;
      }
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length - offset, kOverwriteChunkBytes));
      const std::span<std::uint8_t> chunk = buffer.span().first(size);
      if (original != nullptr && index == 0) original->cover(offset + size);
      if (!fill_pass_chunk(pass, offset, chunk, *context.services.random)) {
        outcome.failure =
            "Write pass failed: " + this_pass + " " + offset_text(offset, length) + ": the random generator failed";
        return outcome;
      }
      const Status written = file.write_all(chunk);
      wipe(chunk);
      if (!written.is_ok()) {
        outcome.failure =
            "Write pass failed: " + this_pass + " " + offset_text(offset, length) + ": " + written.message();
        return outcome;
      }
      // Without this the whole pass waits in memory for the flush; the device then
      // idles while the pass is written and the flush pays for all of it at once.
      if (is_streamed) (void)file.start_writeback(offset, size);
      if (context.on_bytes_written) context.on_bytes_written(size);
      has_written = true;
      offset += size;
    }
    if (leaves_last_flush && index + 1 == passes.size()) {
      if (!is_streamed) (void)file.start_writeback(0, length);
      outcome.is_last_flush_pending = true;
      return outcome;
    }
    if (auto failed = flush_pass(file, length, index, passes.size())) {
      outcome.failure = std::move(failed);
      return outcome;
    }
    ++outcome.passes_completed;
  }
  return outcome;
}

void flush_last_pass(platform::OpenFile& file, std::uint64_t length, std::size_t pass_count, PassOutcome& outcome) {
  if (!outcome.is_last_flush_pending) return;
  outcome.is_last_flush_pending = false;
  if (auto failed = flush_pass(file, length, pass_count - 1, pass_count)) {
    outcome.failure = std::move(failed);
  } else {
    ++outcome.passes_completed;
  }
}

// The cached pages are dropped first so the samples come from the device, not from
// the memory that just wrote them. Every sample is asked for before the first is
// read, so the device reads them side by side instead of one after another.
bool read_back_matches(platform::OpenFile& file, std::uint64_t length, const SanitizationAlgorithm& algorithm) {
  const std::vector<OverwritePass>& passes = algorithm.passes;
  if (passes.empty()) return true;
  const OverwritePass& last = passes.back();
  file.drop_cached_pages();
  const std::vector<std::uint64_t> offsets = verification_offsets(length);
  const auto sample_length = [length](std::uint64_t offset) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(length - offset, kVerifyBlockBytes));
  };
  if (offsets.size() > 1) {
    for (const std::uint64_t offset : offsets) file.start_reading_ahead(offset, sample_length(offset));
  }
  WipedBuffer buffer(kVerifyBlockBytes);
  for (const std::uint64_t offset : offsets) {
    // A sample that cannot be read proves nothing: the read-back fails.
    if (!file.seek(offset).is_ok()) return false;
    auto got = file.read(buffer.span().first(sample_length(offset)));
    if (!got.is_ok() || got.value() == 0) return false;
    if (!matches_pass(last, offset, buffer.span().first(got.value()))) return false;
  }
  return true;
}

}  // namespace vorn
