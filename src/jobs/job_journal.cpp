// Job journal lines, written and read back. Every line is written with one call as
// soon as its event happens, so a killed process loses nothing; against a power cut
// the file is flushed at the start and before each file's overwrite, except that
// flushes for small files are spaced out (see item_started), and at every follow-up
// wipe and volume-wipe stage.
#include "jobs/job_journal.hpp"

#include <map>

#include "certificate/certificate_json.hpp"
#include "certificate/path_masking.hpp"
#include "engine/follow_up_wipe.hpp"
#include "engine/target_collection.hpp"
#include "jobs/certificate_items.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

// 2: items on copy-on-write and journalled volumes are marked as waiting for their
// follow-up wipe, which has lines of its own; a volume wipe's stages are kept.
constexpr int kJournalVersion = 2;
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
  summary.device = {string_member(line, "device_make"), string_member(line, "device_model"),
                    string_member(line, "device_serial")};
  if (const Json* verify = json_member(line, "verify"); verify && verify->is_boolean()) {
    summary.verification_requested = verify->get<bool>();
  }
}

FollowUpWipe wipe_of(const Json& line, const char* name) {
  FollowUpWipe wipe;
  if (const Json* object = json_member(line, name); object && object->is_object()) {
    wipe.mount_point = string_member(*object, "mount_point");
    wipe.filesystem = string_member(*object, "filesystem");
    wipe.folder = string_member(*object, "folder");
  }
  return wipe;
}

std::string recorded_path(const JournalPaths& recorded, std::string_view path) {
  if (!recorded.is_masked) return std::string(path);
  return mask_user_path(path, recorded.home_folder);
}

Json wipe_object(const JournalPaths& recorded, const FollowUpWipe& wipe) {
  return Json{{"mount_point", recorded_path(recorded, wipe.mount_point)},
              {"filesystem", wipe.filesystem},
              {"folder", recorded_path(recorded, wipe.folder)}};
}

// As the certificate masks an item: its error may quote the path.
Json item_object(const JournalPaths& recorded, ShredItemResult result) {
  if (recorded.is_masked) {
    if (result.error) *result.error = mask_user_path_in_text(*result.error, result.path, recorded.home_folder);
    result.path = recorded_path(recorded, result.path);
  }
  return certificate_item_object(result);
}

// What the journal tells of one follow-up wipe.
struct WipeSeen {
  FollowUpWipe wipe;
  bool was_started = false;
  std::optional<ShredItemResult> row;  // it ended, so
};

// What the journal tells of a volume wipe's stages.
struct StagesSeen {
  VolumeWipeRecord volume;
  bool is_trim_requested = false;
  std::map<std::string, bool> started;
  std::map<std::string, std::pair<std::string, std::uint64_t>> finished;  // outcome, bytes
};

std::string free_space_outcome(const StagesSeen& stages) {
  if (const auto done = stages.finished.find(kFreeSpaceStage); done != stages.finished.end()) return done->second.first;
  if (stages.started.count(kFreeSpaceStage)) {
    return "interrupted: the program stopped during the fill (crash, kill or power loss), so the free space was only "
           "partly overwritten";
  }
  return "not run: the program stopped before the fill (crash, kill or power loss)";
}

std::string trim_outcome(const StagesSeen& stages) {
  if (const auto done = stages.finished.find(kTrimStage); done != stages.finished.end()) return done->second.first;
  if (!stages.is_trim_requested) return "not requested";
  if (stages.started.count(kTrimStage)) return "interrupted: the program stopped while TRIM ran";
  return "not run: the program stopped before TRIM";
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
                                               std::function<SystemTime()> utc_now, JournalPaths paths) {
  Result<platform::JournalFile> file = platform::JournalFile::create(path);
  if (!file.is_ok()) return nullptr;
  std::unique_ptr<JobJournal> journal(
      new JobJournal(std::move(file).value(), params.algorithm.id, std::move(paths), std::move(utc_now)));
  Json targets = Json::array();
  for (const std::string& target : params.paths) targets.push_back(journal->path_text(target));
  // Written and flushed before the job is reported started: a job killed while it still
  // collects its targets is a record of targets not reached, never no record at all.
  journal->append_line(line_of(Json{{"journal", kJournalVersion},
                                    {"algorithm", journal->algorithm_id_},
                                    {"paths", std::move(targets)},
                                    {"t", epoch_ms(journal->utc_now_())}}));
  journal->sync();
  return journal;
}

JobJournal::JobJournal(platform::JournalFile file, std::string algorithm_id, JournalPaths recorded,
                       std::function<SystemTime()> utc_now)
    : file_(std::move(file)),
      algorithm_id_(std::move(algorithm_id)),
      recorded_(std::move(recorded)),
      utc_now_(std::move(utc_now)) {}

std::string JobJournal::path_text(std::string_view path) const { return recorded_path(recorded_, path); }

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
                                  {"mount_point", path_text(head.mount_point)},
                                  {"device_make", head.device.make},
                                  {"device_model", head.device.model},
                                  {"device_serial", head.device.serial},
                                  {"verify", head.verification_requested.value_or(true)},
                                  {"item_count", items.size()},
                                  {"t", epoch_ms(utc_now_())}});
  for (std::size_t i = 0; i < items.size(); ++i) {
    const CollectedItem item = items[i];
    text += line_of(
        Json{{"item", i}, {"path", path_text(item.path)}, {"is_dir", item.is_dir}, {"size_bytes", item.size_bytes}});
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
  is_large_item_ = !item.is_dir && item.size_bytes >= kAlwaysSyncBytes;
  if (item.is_dir) return;  // a folder is only removed: nothing of it is half done
  if (is_large_item_ || std::chrono::steady_clock::now() - last_sync_ >= kSmallFileSyncInterval) sync();
}

void JobJournal::item_awaits_follow_up(std::size_t index, const FollowUpWipe& wipe) {
  append_line(
      line_of(Json{{"awaits_wipe", index}, {"wipe", wipe_object(recorded_, wipe)}, {"t", epoch_ms(utc_now_())}}));
  awaiting_[index] = path_text(wipe.mount_point);
  // Flushed as the "started" line is; for a small file whose flush is spaced out, its
  // result line names the wipe too, so no SUCCESS is ever read without the mark.
  if (is_large_item_ || std::chrono::steady_clock::now() - last_sync_ >= kSmallFileSyncInterval) sync();
}

void JobJournal::item_finished(std::size_t index, const ShredItemResult& result) {
  // Not flushed: a lost "finished" line only understates what was done.
  Json line{{"finished", index}, {"t", epoch_ms(utc_now_())}, {"result", item_object(recorded_, result)}};
  if (const auto awaiting = awaiting_.find(index); awaiting != awaiting_.end()) {
    line["awaits_wipe_of"] = awaiting->second;
    awaiting_.erase(awaiting);
  }
  append_line(line_of(line));
}

void JobJournal::follow_up_started(const FollowUpWipe& wipe) {
  append_line(line_of(Json{{"wipe_started", wipe_object(recorded_, wipe)}, {"t", epoch_ms(utc_now_())}}));
  sync();
}

void JobJournal::follow_up_finished(const FollowUpWipe& wipe, const ShredItemResult& row) {
  // Flushed: until this line is on disk the items it frees read as not yet gone.
  append_line(line_of(Json{{"wipe_finished", wipe_object(recorded_, wipe)},
                           {"result", item_object(recorded_, row)},
                           {"t", epoch_ms(utc_now_())}}));
  sync();
}

void JobJournal::volume_wipe_started(VolumeWipeRecord volume, bool is_trim_requested) {
  volume.mount_point = path_text(volume.mount_point);
  append_line(line_of(
      Json{{"volume", volume_wipe_json(volume)}, {"trim_requested", is_trim_requested}, {"t", epoch_ms(utc_now_())}}));
  sync();
}

void JobJournal::stage_started(std::string_view stage) {
  append_line(line_of(Json{{"stage", std::string(stage)}, {"t", epoch_ms(utc_now_())}}));
  sync();
}

void JobJournal::stage_finished(std::string_view stage, const std::string& outcome, std::uint64_t bytes) {
  append_line(
      line_of(Json{{"stage_finished", std::string(stage)}, {"outcome", outcome}, {"bytes", bytes}, {"t", epoch_ms(utc_now_())}}));
  sync();
}

void JobJournal::certificate_made(std::string_view certificate_id) {
  append_line(line_of(Json{{"certificate", std::string(certificate_id)}, {"t", epoch_ms(utc_now_())}}));
  sync();
}

void JobJournal::discard() { (void)file_.remove(); }

std::optional<InterruptedJob> read_job_journal(std::string_view text) {
  InterruptedJob job;
  std::vector<CollectedItem> items;
  std::vector<std::optional<ShredItemResult>> finished;
  std::vector<bool> started;
  std::vector<std::string> requested;
  std::vector<std::optional<std::string>> awaits;  // the mount point of the wipe an item waits for
  std::map<std::string, WipeSeen> wipes;
  std::vector<std::string> wipes_started;  // in the order they ran
  std::optional<StagesSeen> stages;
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
      awaits.emplace_back();
    } else if (const auto begun = index_member(*line, "started")) {
      if (*begun < started.size()) started[*begun] = true;
    } else if (const auto waiting = index_member(*line, "awaits_wipe")) {
      const FollowUpWipe wipe = wipe_of(*line, "wipe");
      if (*waiting < awaits.size()) awaits[*waiting] = wipe.mount_point;
      wipes.try_emplace(wipe.mount_point, WipeSeen{wipe, false, std::nullopt});
    } else if (const auto done = index_member(*line, "finished")) {
      const auto result = line->find("result");
      if (*done < finished.size() && result != line->end() && result->is_object()) finished[*done] = result_of(*result);
      if (const Json* of = json_member(*line, "awaits_wipe_of"); of && of->is_string() && *done < awaits.size()) {
        awaits[*done] = of->get<std::string>();
      }
    } else if (line->contains("wipe_started")) {
      const FollowUpWipe wipe = wipe_of(*line, "wipe_started");
      WipeSeen& seen = wipes[wipe.mount_point];
      seen.wipe = wipe;
      if (!seen.was_started) wipes_started.push_back(wipe.mount_point);
      seen.was_started = true;
    } else if (line->contains("wipe_finished")) {
      const auto result = line->find("result");
      WipeSeen& seen = wipes[wipe_of(*line, "wipe_finished").mount_point];
      if (seen.was_started && result != line->end() && result->is_object()) seen.row = result_of(*result);
    } else if (const auto volume = line->find("volume"); volume != line->end()) {
      if (Result<VolumeWipeRecord> record = read_volume_wipe_json(*volume); record.is_ok()) {
        stages.emplace();
        stages->volume = std::move(record).value();
        stages->is_trim_requested = bool_member(*line, "trim_requested", false);
      }
    } else if (const Json* stage = json_member(*line, "stage"); stage && stage->is_string() && stages) {
      stages->started[stage->get<std::string>()] = true;
    } else if (const Json* ended = json_member(*line, "stage_finished"); ended && ended->is_string() && stages) {
      stages->finished[ended->get<std::string>()] = {string_member(*line, "outcome"),
                                                     unsigned_member(*line, "bytes", 0)};
    } else if (line->contains("certificate")) {
      job.certificate_id = string_member(*line, "certificate");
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
      awaits.emplace_back();
    }
  }

  ShredRunSummary& summary = job.summary;
  summary.was_interrupted = true;
  summary.total_items = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    summary.total_bytes += items[i].size_bytes;
    ShredItemResult result = finished[i] ? std::move(*finished[i]) : unfinished_result(items[i], started[i]);
    if (result.status == "SUCCESS" && awaits[i]) {
      // Its passes went to new blocks: gone only once its volume's free space was wiped.
      WipeSeen& seen = wipes[*awaits[i]];
      if (!seen.row || seen.row->status != "SUCCESS") {
        // Only its result line survived: the mount point is all that is known.
        if (seen.wipe.mount_point.empty() && seen.wipe.folder.empty()) seen.wipe.mount_point = *awaits[i];
        result.status = "FAILED";
        result.error = follow_up_remains_note(follow_up_interrupted_why(seen.wipe, seen.was_started));
        result.verification_passed = false;
      }
    }
    (result.status == "SUCCESS" ? summary.successful_items : summary.failed_items) += 1;
    count_verification(result, summary);
    summary.items.push_back(std::move(result));
  }
  // Each follow-up wipe that began has its row, as in a record of a job that ended.
  for (const std::string& mount_point : wipes_started) {
    const WipeSeen& seen = wipes[mount_point];
    ShredItemResult row = seen.row ? *seen.row
                                   : follow_up_wipe_row(seen.wipe, false, 0,
                                                        "Follow-up free-space wipe not completed: " +
                                                            follow_up_interrupted_why(seen.wipe, true) + ".");
    (row.status == "SUCCESS" ? summary.successful_items : summary.failed_items) += 1;
    ++summary.total_items;
    summary.items.push_back(std::move(row));
  }
  if (stages) {
    VolumeWipeRecord volume = stages->volume;
    volume.items_shredded = summary.successful_items;
    volume.items_failed = summary.failed_items;
    volume.free_space_outcome = free_space_outcome(*stages);
    const auto filled = stages->finished.find(kFreeSpaceStage);
    volume.free_space_bytes_filled = filled != stages->finished.end() ? filled->second.second : 0;
    volume.trim_outcome = trim_outcome(*stages);
    job.volume = std::move(volume);
  }
  const double seconds = static_cast<double>(last_ms - first_ms) / 1000.0;
  summary.duration_seconds = seconds < 0.001 ? 0.001 : seconds;
  job.last_activity = SystemTime(std::chrono::milliseconds(last_ms));
  return job;
}

}  // namespace vorn
