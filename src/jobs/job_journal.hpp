// The job journal: an append-only file in the data folder that a shred job writes as
// it runs (the job and its work list at the start, then one line per item started
// and per item finished, the follow-up wipes and a volume wipe's stages), so that a
// job killed by a crash, a kill or a power cut still ends in a certificate at the
// next start that claims no more than was done. One JSON object a line.
// With path masking on, every path it writes is masked as the certificate would show
// it: the record rebuilt from it is masked anyway, and nothing else reads it.
// The writer is used by the job's worker thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "certificate/certificate_record.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_types.hpp"
#include "platform/journal_file.hpp"
#include "util/utc_time.hpp"

namespace vorn {

inline constexpr const char* kInterruptedDuringOverwrite = "Interrupted during overwrite: partly overwritten.";
inline constexpr const char* kInterruptedFolder = "Interrupted: the folder was not removed.";
inline constexpr const char* kNotReached = "Not reached: the job was interrupted before this item.";

// A volume wipe's stages, as its journal names them.
inline constexpr const char* kFreeSpaceStage = "free_space";
inline constexpr const char* kTrimStage = "trim";

// How the journal writes a job's paths: masked as mask_user_path does with this home
// folder, or as they are.
struct JournalPaths {
  bool is_masked = false;
  std::optional<std::string> home_folder;
};

class JobJournal final : public RunObserver {
 public:
  // Starts a journal at `path` for a job with these parameters, its first line (the
  // job and its targets) flushed; nothing when the file cannot be made (the job then
  // runs without one).
  static std::unique_ptr<JobJournal> create(const std::filesystem::path& path, const ShredJobParams& params,
                                            std::function<SystemTime()> utc_now, JournalPaths paths = {});

  void run_started(const ShredRunSummary& head, const CollectedItemList& items) override;
  void item_started(std::size_t index, const CollectedItem& item) override;
  void item_finished(std::size_t index, const ShredItemResult& result) override;
  void item_awaits_follow_up(std::size_t index, const FollowUpWipe& wipe) override;
  void follow_up_started(const FollowUpWipe& wipe) override;
  void follow_up_finished(const FollowUpWipe& wipe, const ShredItemResult& row) override;

  // A volume wipe: the volume it retires (before its first stage), and each stage as
  // it starts and as it ends with its outcome; each line flushed.
  void volume_wipe_started(VolumeWipeRecord volume, bool is_trim_requested);
  void stage_started(std::string_view stage);
  void stage_finished(std::string_view stage, const std::string& outcome, std::uint64_t bytes);

  // The job's certificate, made and about to be stored under this id; flushed. A start
  // that finds it in the vault knows the job ended and only removes the journal.
  void certificate_made(std::string_view certificate_id);

  // The job's certificate is safe elsewhere: the journal is deleted.
  void discard();

 private:
  JobJournal(platform::JournalFile file, std::string algorithm_id, JournalPaths recorded,
             std::function<SystemTime()> utc_now);
  void append_line(const std::string& line);
  void sync();
  std::string path_text(std::string_view path) const;

  platform::JournalFile file_;
  std::string algorithm_id_;
  JournalPaths recorded_;
  std::function<SystemTime()> utc_now_;
  bool is_writable_ = true;
  bool is_large_item_ = false;  // the item started last is flushed for before its passes
  std::chrono::steady_clock::time_point last_sync_;
  // Items whose old blocks wait for a follow-up wipe, by the wipe's mount point, until
  // their result is written: that line names the wipe too.
  std::unordered_map<std::size_t, std::string> awaiting_;
};

// What a journal left behind tells: the run as far as it went, every item that was
// started and not finished marked as interrupted and every item not reached as
// such, and when it was last heard of.
struct InterruptedJob {
  std::string algorithm_id;
  ShredRunSummary summary;
  SystemTime last_activity;
  std::optional<VolumeWipeRecord> volume;  // a volume wipe's, with the stage it was cut in
  std::string certificate_id;  // the certificate made at the job's end, if it got that far
};

// Nothing when the text has no readable first line (the job never got going). A job
// that never finished collecting its targets lists them all as not reached. A line
// cut short by the interruption, and anything after it, is ignored. An item whose old
// blocks waited for a follow-up wipe reads as SUCCESS only when the journal shows that
// wipe completed. Journals of earlier versions read as they always did.
std::optional<InterruptedJob> read_job_journal(std::string_view text);

}  // namespace vorn
