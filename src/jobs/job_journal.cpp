// Job journal lines, written and read back. Every line is written with one call as
// soon as its event happens, so a killed process loses nothing; against a power cut
// the file is flushed at the start and before each file's overwrite, except that
// flushes for small files are spaced out (see sync_before).
#include "jobs/job_journal.hpp"

#include "jobs/certificate_items.hpp"
#include "engine/target_collection.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

constexpr int kJournalVersion = 1;
// A file this large takes far longer to overwrite than a flush costs: always flush
// first, so a power cut mid-overwrite is never reported as "not reached".
constexpr std::uint64_t kAlwaysSyncBytes = 1024 * 1024;
// Smaller files: at most one flush per this interval. Measured here: a journal flush
// costs about 4 ms, a small file's own shredding about 19 ms, so a flush per item
// would add a fifth to a folder of 5,000 small files.
constexpr auto kSmallFileSyncInterval = std::chrono::milliseconds(100);

std::int64_t epoch_ms(SystemTime when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

std::string line_of(const Json& value) { return to_compact_json(value) + "\n"; }

std::optional<std::size_t> index_member(const Json& object, const char* name) {
  const Json* value = json_member(object, name);
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::size_t>();
}

ShredItemResult result_of(const Json& item) {
  ShredItemResult result;
  result.path = string_member(item, "path");
  result.type = string_member(item, "type");
  result.status = string_member(item, "status") == "SUCCESS" ? "SUCCESS" : "FAILED";
  const std::string hash = string_member(item, "pre_shred_hash");
  if (!hash.empty() && hash != "N/A") result.pre_shred_hash = hash;
  if (const Json* error = json_member(item, "error"); error && error->is_string()) {
    result.error = error->get<std::string>();
  }
  result.size_bytes = unsigned_member(item, "size_bytes", 0);
  result.passes_completed = unsigned_member(item, "passes_completed", 0);
  result.verification_passed = bool_member(item, "verification_passed", false);
  return result;
}

void read_run_line(const Json& line, ShredRunSummary& summary) {
  summary.timestamp_started = string_member(line, "timestamp_started");
  summary.storage_type = string_member(line, "storage_type");
  summary.filesystem = string_member(line, "filesystem");
  summary.mount_point = string_member(line, "mount_point");
}

ShredItemResult unfinished_result(const CollectedItem& item, bool was_started) {
  ShredItemResult result;
  result.path = item.path;
  result.type = item.is_dir ? "directory" : "file";
  result.status = "FAILED";
  result.size_bytes = item.size_bytes;
  result.error = !was_started ? kNotReached : item.is_dir ? kInterruptedFolder : kInterruptedDuringOverwrite;
  return result;
}

}  // namespace

std::unique_ptr<JobJournal> JobJournal::create(const std::filesystem::path& path, const ShredJobParams& params,
                                               std::function<SystemTime()> utc_now) {
  Result<platform::JournalFile> file = platform::JournalFile::create(path);
  if (!file.is_ok()) return nullptr;
  std::unique_ptr<JobJournal> journal(
      new JobJournal(std::move(file).value(), params.algorithm.id, params.paths, std::move(utc_now)));
  // Written and flushed before the job is reported started: a job killed while it still
  // collects its targets is a record of targets not reached, never no record at all.
  journal->append_line(line_of(Json{{"journal", kJournalVersion},
                                    {"algorithm", journal->algorithm_id_},
                                    {"paths", journal->paths_},
                                    {"t", epoch_ms(journal->utc_now_())}}));
  journal->sync();
  return journal;
}

JobJournal::JobJournal(platform::JournalFile file, std::string algorithm_id, std::vector<std::string> paths,
                       std::function<SystemTime()> utc_now)
    : file_(std::move(file)),
      algorithm_id_(std::move(algorithm_id)),
      paths_(std::move(paths)),
      utc_now_(std::move(utc_now)) {}

void JobJournal::append_line(const std::string& line) {
  // After one failed write the file may end in half a line; later lines would be
  // read as part of it, so the journal stops there and reads as cut short.
  if (is_writable_ && !file_.append(line).is_ok()) is_writable_ = false;
}

void JobJournal::sync() {
  if (is_writable_) (void)file_.sync();
  last_sync_ = std::chrono::steady_clock::now();
}

void JobJournal::run_started(const ShredRunSummary& head, const CollectedItemList& items) {
  std::string text = line_of(Json{{"run", true},
                                  {"timestamp_started", head.timestamp_started},
                                  {"storage_type", head.storage_type},
                                  {"filesystem", head.filesystem},
                                  {"mount_point", head.mount_point},
                                  {"item_count", items.size()},
                                  {"t", epoch_ms(utc_now_())}});
  for (std::size_t i = 0; i < items.size(); ++i) {
    const CollectedItem item = items[i];
    text += line_of(Json{{"item", i}, {"path", item.path}, {"is_dir", item.is_dir}, {"size_bytes", item.size_bytes}});
    if (text.size() >= 64 * 1024) {
      append_line(text);
      text.clear();
    }
  }
  append_line(text);
  sync();
}

void JobJournal::item_started(std::size_t index, const CollectedItem& item) {
  append_line(line_of(Json{{"started", index}, {"t", epoch_ms(utc_now_())}}));
  if (item.is_dir) return;  // a folder is only removed: nothing of it is half done
  if (item.size_bytes >= kAlwaysSyncBytes ||
      std::chrono::steady_clock::now() - last_sync_ >= kSmallFileSyncInterval) {
    sync();
  }
}

void JobJournal::item_finished(std::size_t index, const ShredItemResult& result) {
  // Not flushed: a lost "finished" line only understates what was done.
  append_line(line_of(Json{{"finished", index}, {"t", epoch_ms(utc_now_())}, {"result", certificate_item_object(result)}}));
}

void JobJournal::discard() { (void)file_.remove(); }

std::optional<InterruptedJob> read_job_journal(std::string_view text) {
  InterruptedJob job;
  std::vector<CollectedItem> items;
  std::vector<std::optional<ShredItemResult>> finished;
  std::vector<bool> started;
  std::vector<std::string> requested;
  bool has_head = false;
  bool has_run = false;
  std::int64_t first_ms = 0;
  std::int64_t last_ms = 0;

  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // the last line never got its end
    const std::optional<Json> line = parse_json_document(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (!line || !line->is_object()) break;
    if (const auto t = line->find("t"); t != line->end() && t->is_number_integer()) last_ms = t->get<std::int64_t>();
    if (!has_head) {
      if (!line->contains("journal")) return std::nullopt;
      has_head = true;
      first_ms = last_ms;
      job.algorithm_id = string_member(*line, "algorithm");
      if (const Json* paths = json_member(*line, "paths"); paths && paths->is_array()) {
        for (const Json& path : *paths) {
          if (path.is_string()) requested.push_back(path.get<std::string>());
        }
      }
      // Journals of earlier versions describe the run on their first line.
      has_run = line->contains("timestamp_started");
      if (has_run) read_run_line(*line, job.summary);
    } else if (line->contains("run")) {
      has_run = true;
      read_run_line(*line, job.summary);
    } else if (const auto index = index_member(*line, "item")) {
      if (*index != items.size()) break;
      CollectedItem item;
      item.path = string_member(*line, "path");
      item.is_dir = bool_member(*line, "is_dir", false);
      item.size_bytes = unsigned_member(*line, "size_bytes", 0);
      items.push_back(std::move(item));
      finished.emplace_back();
      started.push_back(false);
    } else if (const auto begun = index_member(*line, "started")) {
      if (*begun < started.size()) started[*begun] = true;
    } else if (const auto done = index_member(*line, "finished")) {
      const auto result = line->find("result");
      if (*done < finished.size() && result != line->end() && result->is_object()) finished[*done] = result_of(*result);
    }
  }
  if (!has_head) return std::nullopt;
  if (!has_run) {
    // Killed while collecting: nothing was touched, every target was not reached.
    job.summary.timestamp_started = format_utc_timestamp(SystemTime(std::chrono::milliseconds(first_ms)));
    for (const std::string& path : requested) {
      CollectedItem item;
      item.path = path;
      items.push_back(std::move(item));
      finished.emplace_back();
      started.push_back(false);
    }
  }

  ShredRunSummary& summary = job.summary;
  summary.was_interrupted = true;
  summary.total_items = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    summary.total_bytes += items[i].size_bytes;
    ShredItemResult result = finished[i] ? std::move(*finished[i]) : unfinished_result(items[i], started[i]);
    (result.status == "SUCCESS" ? summary.successful_items : summary.failed_items) += 1;
    summary.items.push_back(std::move(result));
  }
  const double seconds = static_cast<double>(last_ms - first_ms) / 1000.0;
  summary.duration_seconds = seconds < 0.001 ? 0.001 : seconds;
  job.last_activity = SystemTime(std::chrono::milliseconds(last_ms));
  return job;
}

}  // namespace vorn
