// One item of a shred job, top to bottom: leaf helpers, the passes, the read-back,
// then the file and folder flows. Every failure ends the item, never the run.
#include "engine/item_processing.hpp"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/overwrite_pass.hpp"
#include "util/sha256.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

using platform::Folder;
using platform::OpenFile;
using platform::OpenMode;

constexpr std::size_t kHashReadBytes = 65536;

// memset through a volatile pointer: a buffer about to be freed must still be
// wiped, and a plain memset there is a dead store the optimiser may drop.
void wipe(std::span<std::uint8_t> bytes) {
  static void* (*const volatile wipe_memory)(void*, int, std::size_t) = std::memset;
  wipe_memory(bytes.data(), 0, bytes.size());
}

// A zero-filled buffer that is wiped again when released.
class WipedBuffer {
 public:
  explicit WipedBuffer(std::size_t size) : bytes_(size, 0) {}
  ~WipedBuffer() { wipe(bytes_); }
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  std::span<std::uint8_t> span() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Gone means reading its metadata fails, for any reason.
bool still_exists(Folder& folder, const std::string& name) { return folder.entry_metadata(name).is_ok(); }

// Renames within the same folder; a failed rename leaves the current name.
std::string rename_randomly(ItemContext& context, Folder& folder, const std::string& name, const std::string& prefix,
                            std::size_t length) {
  const std::string suffix = random_alnum(*context.services.random, length);
  if (suffix.empty()) return name;
  const std::string renamed = prefix + suffix;
  return folder.rename(name, renamed).is_ok() ? renamed : name;
}

void note_trim_volume(ItemContext& context, const std::string& path) {
  if (!context.params.issue_trim || !context.services.detect_storage_profile) return;
  const StorageProfile profile = context.services.detect_storage_profile(path);
  if (profile.is_ssd || profile.is_nvme) context.trim_volumes.insert(profile.mount_point);
}

// SHA-256 of a file's original content, read in 64 KiB steps at explicit offsets
// (the file position the passes use is left alone). A shredded file is hashed just
// ahead of its first pass: every stretch is read before that pass overwrites it, so
// the one open serves both and the device reads and writes at the same time.
//
// A file longer than one chunk is hashed on a thread of its own that runs ahead of
// the writer: hashing costs about as much time as writing, and the two then overlap
// instead of adding up. The writer still waits at each chunk until the original bytes
// of that chunk have been hashed.
class OriginalContentHash {
 public:
  OriginalContentHash(OpenFile& file, bool read_ahead) : file_(file), buffer_(kHashReadBytes) {
    if (!read_ahead || !file.allows_concurrent_reads()) return;
    try {
      reader_ = std::thread([this] { read_ahead_to_end(); });
    } catch (const std::system_error&) {
      // No thread to be had: hash inline, as for a short file.
    }
  }
  ~OriginalContentHash() {
    if (!reader_.joinable()) return;
    stop_.store(true);
    reader_.join();
  }
  OriginalContentHash(const OriginalContentHash&) = delete;
  OriginalContentHash& operator=(const OriginalContentHash&) = delete;

  // Returns once the content up to `end` (or to the end of the file, when that comes
  // first) has been hashed.
  void cover(std::uint64_t end) {
    if (!reader_.joinable()) {
      while (!has_failed_ && !is_at_end_ && hashed_ < end) read_step();
      return;
    }
    std::unique_lock lock(mutex_);
    progressed_.wait(lock, [&] { return is_done_ || published_ >= end; });
  }

  // Hashes the rest up to the end of the file; nothing when a read failed.
  std::optional<std::string> finish() {
    if (reader_.joinable()) {
      reader_.join();
    } else {
      while (!has_failed_ && !is_at_end_) read_step();
    }
    if (has_failed_ || stop_.load()) return std::nullopt;
    return to_lower_hex(hash_.finish());
  }

 private:
  void read_step() {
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

  void read_ahead_to_end() {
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

  OpenFile& file_;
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

std::optional<std::string> content_hash(OpenFile& file) { return OriginalContentHash(file, false).finish(); }

struct PassOutcome {
  std::uint64_t passes_completed = 0;
  std::optional<std::string> failure;  // the item's error text when the passes stopped
};

// Writes every pass over [0, length) through one 1 MiB buffer. Each chunk's bytes
// are wiped as soon as they are written, so overwrite data never outlives a write.
// With `original`, each stretch of the original content is hashed just before the
// first pass overwrites it.
PassOutcome write_passes(OpenFile& file, std::uint64_t length, ItemContext& context,
                         OriginalContentHash* original = nullptr) {
  PassOutcome outcome;
  WipedBuffer buffer(kOverwriteChunkBytes);
  bool has_written = false;
  const bool is_streamed = length > kOverwriteChunkBytes;
  for (const OverwritePass& pass : context.params.algorithm.passes) {
    const bool is_first_pass = &pass == &context.params.algorithm.passes.front();
    if (Status seek = file.seek(0); !seek.is_ok()) {
      outcome.failure = "Seek failed: " + seek.message();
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
      if (original != nullptr && is_first_pass) original->cover(offset + size);
      if (!fill_pass_chunk(pass, offset, chunk, *context.services.random)) {
        outcome.failure = "Write pass failed: the random generator failed";
        return outcome;
      }
      const Status written = file.write_all(chunk);
      wipe(chunk);
      if (!written.is_ok()) {
        outcome.failure = "Write pass failed: " + written.message();
        return outcome;
      }
      // Without this the whole pass waits in memory for the flush; the device then
      // idles while the pass is written and the flush pays for all of it at once.
      if (is_streamed) (void)file.start_writeback(offset, size);
      if (context.on_bytes_written) context.on_bytes_written(size);
      has_written = true;
      offset += size;
    }
    // A pass counts only once the device has it: a failed flush may mean the data
    // never left the cache.
    if (Status flushed = file.flush(); !flushed.is_ok()) {
      outcome.failure = "Flush failed: " + flushed.message();
      return outcome;
    }
    ++outcome.passes_completed;
  }
  return outcome;
}

// Samples the file at the read-back offsets against the last pass. The cached
// pages are dropped first so the samples come from the device, not from the
// memory that just wrote them.
bool read_back_matches(OpenFile& file, std::uint64_t length, ItemContext& context) {
  const std::vector<OverwritePass>& passes = context.params.algorithm.passes;
  if (passes.empty()) return true;
  const OverwritePass& last = passes.back();
  file.drop_cached_pages();
  WipedBuffer buffer(kVerifyBlockBytes);
  for (const std::uint64_t offset : verification_offsets(length)) {
    // A sample that cannot be read proves nothing: the read-back fails.
    if (!file.seek(offset).is_ok()) return false;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - offset, kVerifyBlockBytes));
    auto got = file.read(buffer.span().first(want));
    if (!got.is_ok()) return false;
    if (got.value() == 0) return false;
    if (!matches_pass(last, offset, buffer.span().first(got.value()))) return false;
  }
  return true;
}

ShredItemResult started_result(const CollectedItem& item) {
  ShredItemResult result;
  result.path = utf8_lossy(item.path);
  result.type = item.is_dir ? "directory" : "file";
  result.size_bytes = item.is_dir ? 0 : item.size_bytes;
  return result;
}

ShredItemResult finish(ShredItemResult result, bool success, std::optional<std::string> error,
                       std::uint64_t passes, bool verification_passed) {
  result.status = success ? "SUCCESS" : "FAILED";
  result.error = std::move(error);
  result.passes_completed = passes;
  result.verification_passed = verification_passed;
  return result;
}

ShredItemResult failed(const CollectedItem& item, std::string error) {
  return finish(started_result(item), false, std::move(error), 0, false);
}

// The entry still is the one collected: same kind, same device and inode. Anything
// else was put there since, and is not ours to touch.
Result<platform::FileMetadata> check_entry(Folder& folder, const CollectedItem& item) {
  auto now = folder.entry_metadata(std::string(item.name()));
  if (!now.is_ok()) {
    if (now.status().kind() == Status::Kind::kNotFound) return Status::error(Status::Kind::kNotFound, kMovedDuringJob);
    return now.status();
  }
  if (now.value().kind != item.kind || now.value().identity != item.identity) {
    return Status::error(Status::Kind::kNotFound, kMovedDuringJob);
  }
  return now;
}

// Opens the item's file and makes sure the open reached the file that was collected
// (a swap between the check and the open would otherwise go unseen).
Result<std::unique_ptr<OpenFile>> open_collected(Folder& folder, const CollectedItem& item, OpenMode mode) {
  auto opened = folder.open_file(std::string(item.name()), mode);
  if (!opened.is_ok()) return opened.status();
  auto info = opened.value()->metadata();
  if (!info.is_ok() || info.value().kind != platform::FileKind::kRegular || info.value().identity != item.identity) {
    return Status::error(Status::Kind::kNotFound, kMovedDuringJob);
  }
  return opened;
}

bool read_back_matches(Folder& folder, const CollectedItem& item, std::uint64_t length, ItemContext& context) {
  auto opened = open_collected(folder, item, OpenMode::kRead);
  if (!opened.is_ok()) return false;  // nothing read, nothing verified
  return read_back_matches(*opened.value(), length, context);
}

// An empty folder goes: the random names come only once it is known to be empty, and
// a folder that stays keeps its own name, so the operator can still find it.
// Whether the entry `name` is the collected item (kind and identity).
bool is_collected_entry(Folder& folder, const std::string& name, const CollectedItem& item) {
  auto now = folder.entry_metadata(name);
  return now.is_ok() && now.value().kind == item.kind && now.value().identity == item.identity;
}

ShredItemResult process_folder(const CollectedItem& item, Folder& parent, ItemContext& context) {
  const std::string name(item.name());
  if (auto same = check_entry(parent, item); !same.is_ok()) return failed(item, same.status().message());
  parent.add_owner_write(name);
  // Random names only for the collected folder, found empty: a folder that stays keeps
  // its own name, and nothing swapped in under that name is ever renamed.
  bool is_known_empty = false;
  if (auto opened = parent.open_folder(name); opened.is_ok()) {
    auto info = opened.value()->metadata();
    if (!info.is_ok() || info.value().identity != item.identity) return failed(item, kMovedDuringJob);
    auto entries = opened.value()->list();
    if (entries.is_ok() && !entries.value().empty()) return failed(item, kFolderNotRemoved);
    is_known_empty = entries.is_ok();
  }
  std::string current = name;
  if (context.params.obfuscate && is_known_empty) {
    for (int round = 0; round < 2; ++round) {
      const std::string renamed = rename_randomly(context, parent, current, "_vs_dir_", 12);
      if (renamed == current) break;
      // Swapped between the check and the rename: give the stranger its name back.
      if (!is_collected_entry(parent, renamed, item)) {
        (void)parent.rename(renamed, current);
        return failed(item, kMovedDuringJob);
      }
      current = renamed;
    }
  }
  const bool removed = parent.remove_folder(current).is_ok() || !still_exists(parent, current);
  if (removed) return finish(started_result(item), true, std::nullopt, 0, true);
  // Something arrived after the check: the folder stays, under its own name when that
  // is still free.
  if (current != name && !parent.rename(current, name).is_ok()) {
    return failed(item, std::string(kFolderNotRemoved) + " It was left as '" + current + "'.");
  }
  return failed(item, kFolderNotRemoved);
}

// A link among the items goes as a link: what it points to is never hashed,
// opened, truncated or renamed. So does any other entry that is not a regular file
// (a FIFO, a socket, a device node): it holds no content of its own to overwrite.
ShredItemResult remove_name_only(const CollectedItem& item, Folder& parent, ItemContext& context) {
  const std::string name(item.name());
  const bool is_link = item.kind == platform::FileKind::kSymlink;
  const Status removed = parent.remove_file(name);
  if (!removed.is_ok() && still_exists(parent, name)) {
    return failed(item, (is_link ? "Failed to remove symbolic link: " : "Failed to remove: ") + removed.message());
  }
  note_trim_volume(context, item.path);
  if (is_link) return finish(started_result(item), true, kSymlinkNotice, 0, true);
  return finish(started_result(item), true, std::nullopt, context.params.algorithm.total_passes, true);
}

// Another name shares this content: overwriting it would destroy that file too.
ShredItemResult unlink_shared(const CollectedItem& item, Folder& parent, ShredItemResult result, ItemContext& context) {
  const Status removed = parent.remove_file(std::string(item.name()));
  if (!removed.is_ok()) return finish(result, false, "Failed to unlink hardlink: " + removed.message(), 0, false);
  note_trim_volume(context, item.path);
  return finish(result, true, kHardlinkNotice, 0, true);
}

// The end of every overwritten (or empty) file: random names, then the deletion.
ShredItemResult rename_and_delete(const CollectedItem& item, Folder& parent, ShredItemResult result,
                                  std::uint64_t passes, ItemContext& context) {
  std::string current(item.name());
  if (context.params.obfuscate) {
    for (const std::size_t length_of_name : {16, 12, 8}) {
      const std::string renamed = rename_randomly(context, parent, current, "_vs_", length_of_name);
      if (renamed == current) continue;
      // Swapped between the overwrite and the rename: give the stranger its name back.
      if (!is_collected_entry(parent, renamed, item)) {
        (void)parent.rename(renamed, current);
        return finish(result, false, kMovedDuringJob, passes, true);
      }
      current = renamed;
    }
  }
  // Only the name of the file that was overwritten is removed.
  if (!is_collected_entry(parent, current, item)) return finish(result, false, kMovedDuringJob, passes, true);
  if (!parent.remove_file(current).is_ok() && still_exists(parent, current)) {
    return finish(result, false, kFileNotDeleted, passes, true);
  }
  note_trim_volume(context, item.path);
  return finish(result, true, std::nullopt, passes, true);
}

// A regular file with something to write, opened once for reading and writing: the
// hash, the link count, the passes, the read-back and the truncation all go through
// this one open, which saves three opens per file and lets the hash reads overlap the
// first pass. The steps and their outcomes are those of the separate opens.
ShredItemResult process_open_file(const CollectedItem& item, Folder& parent, std::unique_ptr<OpenFile> file,
                                  std::uint64_t length, ItemContext& context) {
  const SanitizationAlgorithm& algorithm = context.params.algorithm;
  ShredItemResult result = started_result(item);
  OriginalContentHash original(*file, length > kOverwriteChunkBytes);
  if (auto info = file->metadata(); info.is_ok() && info.value().link_count > 1) {
    result.pre_shred_hash = original.finish();
    file.reset();
    return unlink_shared(item, parent, std::move(result), context);
  }
  parent.add_owner_write(std::string(item.name()));
  // Before the first pass: a copy-on-write pass gives the file new, unshared blocks.
  const platform::BlockFacts facts = file->block_facts();
  const PassOutcome written = write_passes(*file, length, context, &original);
  // Whatever the passes did, the rest of the original content is still unread.
  result.pre_shred_hash = original.finish();
  if (written.failure) return finish(result, false, written.failure, written.passes_completed, false);
  if (context.params.verify && algorithm.requires_verification && !read_back_matches(*file, length, context)) {
    return finish(result, false, kVerificationFailed, written.passes_completed, false);
  }
  file->truncate_to_zero();
  file.reset();
  return context.reach.judge(item, facts,
                             rename_and_delete(item, parent, std::move(result), written.passes_completed, context),
                             context.follow_up);
}

ShredItemResult process_file(const CollectedItem& item, Folder& parent, ItemContext& context) {
  auto same = check_entry(parent, item);
  if (!same.is_ok()) {
    const Status& why = same.status();
    return failed(item, why.kind() == Status::Kind::kNotFound ? why.message()
                                                               : "Cannot open file for writing: " + why.message());
  }
  if (item.kind != platform::FileKind::kRegular) return remove_name_only(item, parent, context);

  const SanitizationAlgorithm& algorithm = context.params.algorithm;
  const std::uint64_t length = write_length(item.size_bytes, context.params.wipe_slack);
  // A name that shares its content is never opened for writing; the open file checks
  // the count again.
  if (length > 0 && same.value().link_count == 1) {
    auto file = open_collected(parent, item, OpenMode::kReadWrite);
    if (file.is_ok()) return process_open_file(item, parent, std::move(file).value(), length, context);
    if (file.status().message() == kMovedDuringJob) return failed(item, kMovedDuringJob);
    // Not writable as it is (read-only): the separate steps below lift that first.
  }

  ShredItemResult result = started_result(item);
  std::optional<std::uint64_t> links;
  platform::BlockFacts facts;
  if (auto reader = open_collected(parent, item, OpenMode::kRead); reader.is_ok()) {
    facts = reader.value()->block_facts();
    result.pre_shred_hash = content_hash(*reader.value());
    if (auto info = reader.value()->metadata(); info.is_ok()) links = info.value().link_count;
  }
  if (links && *links > 1) return unlink_shared(item, parent, std::move(result), context);

  parent.add_owner_write(std::string(item.name()));
  std::uint64_t passes = algorithm.total_passes;
  if (length > 0) {
    auto writer = open_collected(parent, item, OpenMode::kReadWrite);
    if (!writer.is_ok()) {
      if (writer.status().message() == kMovedDuringJob) return finish(result, false, kMovedDuringJob, 0, false);
      return finish(result, false, "Cannot open file for writing: " + writer.status().message(), 0, false);
    }
    const PassOutcome written = write_passes(*writer.value(), length, context);
    writer.value().reset();
    if (written.failure) return finish(result, false, written.failure, written.passes_completed, false);
    passes = written.passes_completed;
    if (context.params.verify && algorithm.requires_verification &&
        !read_back_matches(parent, item, length, context)) {
      return finish(result, false, kVerificationFailed, passes, false);
    }
  }

  if (auto truncator = open_collected(parent, item, OpenMode::kWrite); truncator.is_ok()) {
    truncator.value()->truncate_to_zero();
  }
  // An empty file leaves nothing behind to reach.
  if (length == 0) return rename_and_delete(item, parent, std::move(result), passes, context);
  return context.reach.judge(item, facts, rename_and_delete(item, parent, std::move(result), passes, context),
                             context.follow_up);
}

}  // namespace

std::string random_alnum(RandomSource& random, std::size_t length) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::uint8_t> bytes(length * 4);
  if (!random.fill(bytes)) return {};
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t r = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                            static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                            static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    text.push_back(kAlphabet[r % 62]);
  }
  return text;
}

ShredItemResult process_item(const CollectedItem& item, ItemContext& context) {
  context.follow_up.reset();
  if (!item.has_folder()) return failed(item, kNotNamedTarget);
  // Entering the parent closes anything below it, the folder item's own handle too.
  auto parent = context.folders.enter(item.folder);
  if (!parent.is_ok()) return failed(item, parent.status().message());
  return item.is_dir ? process_folder(item, *parent.value(), context) : process_file(item, *parent.value(), context);
}

ShredItemResult untouched_item_result(const CollectedItem& item, std::string error) {
  return finish(started_result(item), false, std::move(error), 0, false);
}

}  // namespace vorn
