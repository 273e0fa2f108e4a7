// One item of a shred job, top to bottom: leaf helpers, then the folder and file
// flows. The passes themselves are file_overwrite's. Every failure ends the item,
// never the run.
#include "engine/item_processing.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "engine/file_overwrite.hpp"
#include "engine/overwrite_pass.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

using platform::Folder;
using platform::OpenFile;
using platform::OpenMode;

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

// What else the passes reached, or could not, on a file that went: its record in the
// file table, its alternate data streams.
void add_reach_notices(ShredItemResult& result, const platform::BlockFacts& facts,
                       const std::vector<std::string>& streams) {
  const auto add = [&result](const std::string& notice) {
    result.error = result.error ? *result.error + " " + notice : notice;
  };
  if (facts.is_in_file_record) add(kInFileRecordNotice);
  if (streams.empty()) return;
  std::string names;
  for (const std::string& name : streams) names += (names.empty() ? "" : ", ") + name;
  add(streams_overwritten_note(names));
}

ShredItemResult started_result(const CollectedItem& item) {
  ShredItemResult result;
  result.path = utf8_escaped_path(item.path);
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
  // Its blocks are freed with it: what the device holds of them then stays. Through
  // the parent, which is open for reading even when the folder is not; whatever the
  // options, as the record says. A failure leaves the names the device last saw.
  (void)parent.write_out_removed_entries();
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

// Another name shares this content: overwriting it would destroy that file too. The
// name goes, the content stays on purpose, so the item is not sanitized.
ShredItemResult unlink_shared(const CollectedItem& item, Folder& parent, ShredItemResult result, ItemContext& context,
                              std::uint64_t other_names) {
  const Status removed = parent.remove_file(std::string(item.name()));
  if (!removed.is_ok()) return finish(result, false, "Failed to unlink hardlink: " + removed.message(), 0, false);
  note_trim_volume(context, item.path);
  return finish(result, false, hardlink_kept_note(other_names), 0, false);
}

// Starts the next file's content on its way from the device, so its hash reads it
// from memory while this file's passes wait for theirs. Only reads, and only the file
// that was collected; whatever fails here, the next item opens and checks on its own.
void read_ahead_next(Folder& parent, ItemContext& context) {
  if (!context.next) return;
  auto opened = open_collected(parent, *context.next, OpenMode::kRead);
  if (opened.is_ok()) opened.value()->start_reading_ahead(0, 0);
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
  return finish(result, true, std::nullopt, passes, true);
}

// A regular file, in one flow: hash, shared-link rule, passes, read-back, truncation,
// then the random names and the deletion. One open for reading and writing serves
// every step when the file can be written as it is: that saves three opens per file
// and lets the hash reads overlap the first pass. A file that cannot (read-only, or
// nothing to write) is read through an open of its own first, and opened for writing
// only once its owner may write it.
ShredItemResult process_regular_file(const CollectedItem& item, Folder& parent, std::uint64_t link_count,
                                     ItemContext& context) {
  const SanitizationAlgorithm& algorithm = context.params.algorithm;
  const std::uint64_t length = write_length(item.size_bytes, context.params.wipe_slack);
  ShredItemResult result = started_result(item);

  std::unique_ptr<OpenFile> file;
  bool is_writable = false;
  // A name that shares its content is never opened for writing; the open file checks
  // the count again.
  if (length > 0 && link_count == 1) {
    auto opened = open_collected(parent, item, OpenMode::kReadWrite);
    if (opened.is_ok()) {
      file = std::move(opened).value();
      is_writable = true;
    } else if (opened.status().message() == kMovedDuringJob) {
      return failed(item, kMovedDuringJob);
    }
  }
  if (!file) {
    if (auto reader = open_collected(parent, item, OpenMode::kRead); reader.is_ok()) file = std::move(reader).value();
  }
  // Before the first pass: a copy-on-write pass gives the file new, unshared blocks.
  platform::BlockFacts facts;
  std::optional<OriginalContentHash> original;
  std::optional<std::uint64_t> links;
  if (file) {
    facts = file->block_facts();
    original.emplace(*file, is_writable && length > kOverwriteChunkBytes);
    if (auto info = file->metadata(); info.is_ok()) links = info.value().link_count;
  }
  // Whatever happens next, the original content not hashed yet is still unread.
  const auto finish_hash = [&] {
    if (original) result.pre_shred_hash = original->finish();
    original.reset();
  };
  if (links && *links > 1) {
    finish_hash();
    file.reset();
    return unlink_shared(item, parent, std::move(result), context, *links - 1);
  }

  parent.add_owner_write(std::string(item.name()));
  std::uint64_t passes = algorithm.total_passes;
  PassOutcome written;
  std::vector<std::string> streams;
  if (length > 0) {
    // Told before anything is written: a record rebuilt after a crash or a power cut
    // must never show this item as gone while its old blocks wait for the wipe.
    if (context.services.observer) {
      if (std::optional<FollowUpWipe> wipe = context.reach.follow_up_for(item, facts)) {
        context.services.observer->item_awaits_follow_up(context.index, *wipe);
      }
    }
    if (!is_writable) {
      finish_hash();
      file.reset();
      auto writer = open_collected(parent, item, OpenMode::kReadWrite);
      if (!writer.is_ok()) {
        if (writer.status().message() == kMovedDuringJob) return finish(result, false, kMovedDuringJob, 0, false);
        return finish(result, false, "Cannot open file for writing: " + writer.status().message(), 0, false);
      }
      file = std::move(writer).value();
    }
    read_ahead_next(parent, context);
    written = write_passes(*file, length, context, original ? &*original : nullptr, /*leaves_last_flush=*/true);
    finish_hash();
    if (written.failure) return finish(result, false, written.failure, written.passes_completed, false);
    passes = written.passes_completed;
    streams = file->alternate_stream_names();
  } else {
    finish_hash();
    file.reset();
    // Nothing was written, yet whatever was added since the collection still goes.
    if (auto truncator = open_collected(parent, item, OpenMode::kWrite); truncator.is_ok()) {
      file = std::move(truncator).value();
    }
  }
  const bool reads_back = length > 0 && context.params.verify && algorithm.requires_verification;
  std::shared_ptr<OpenFile> written_file = std::move(file);
  Removal removal = [item, result, passes, written, length, reads_back, &context,
                     written_file](Folder& folder) mutable {
    // The last pass reaches the device before anything reads or removes the file, and
    // the read-back then reads from the device. A file that fails keeps its name and
    // its content.
    if (written.is_last_flush_pending) {
      flush_last_pass(*written_file, length, context.params.algorithm.passes.size(), written);
      if (written.failure) return finish(std::move(result), false, written.failure, written.passes_completed, false);
      passes = written.passes_completed;
    }
    if (reads_back && !read_back_matches(*written_file, length, context.params.algorithm)) {
      return finish(std::move(result), false, kVerificationFailed, passes, false);
    }
    // Truncated before the random names, so no name of it ever shows its length again.
    if (written_file) written_file->truncate_to_zero();
    written_file.reset();
    return rename_and_delete(item, folder, std::move(result), passes, context);
  };
  RemovalJudge judge = [item, facts, length, streams, &context](ShredItemResult deleted,
                                                                 std::optional<FollowUpWipe>& follow_up) {
    if (deleted.status == "SUCCESS") note_trim_volume(context, item.path);
    // An empty file leaves nothing behind to reach.
    if (length == 0) return deleted;
    ShredItemResult judged = context.reach.judge(item, facts, std::move(deleted), follow_up);
    if (judged.status == "SUCCESS") add_reach_notices(judged, facts, streams);
    return judged;
  };
  if (context.may_defer_removal) {
    context.deferred = DeferredRemoval{std::move(removal), std::move(judge)};
    return started_result(item);
  }
  return judge(removal(parent), context.follow_up);
}

ShredItemResult process_file(const CollectedItem& item, Folder& parent, ItemContext& context) {
  auto same = check_entry(parent, item);
  if (!same.is_ok()) {
    const Status& why = same.status();
    return failed(item, why.kind() == Status::Kind::kNotFound ? why.message()
                                                               : "Cannot open file for writing: " + why.message());
  }
  if (item.kind != platform::FileKind::kRegular) return remove_name_only(item, parent, context);
  return process_regular_file(item, parent, same.value().link_count, context);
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
  context.parent = nullptr;
  context.deferred.reset();
  if (!item.has_folder()) return failed(item, kNotNamedTarget);
  // Entering the parent closes anything below it, the folder item's own handle too.
  auto parent = context.folders.enter(item.folder);
  if (!parent.is_ok()) return failed(item, parent.status().message());
  context.parent = parent.value();
  return item.is_dir ? process_folder(item, *parent.value(), context) : process_file(item, *parent.value(), context);
}

ShredItemResult untouched_item_result(const CollectedItem& item, std::string error) {
  return finish(started_result(item), false, std::move(error), 0, false);
}

}  // namespace vorn
