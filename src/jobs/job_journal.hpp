// The job journal: an append-only file in the data folder that a shred job writes as
// it runs (the job and its work list at the start, then one line per item started
// and per item finished), so that a job killed by a crash, a kill or a power cut
// still ends in a certificate at the next start. One JSON object a line.
// The writer is used by the job's worker thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/shred_services.hpp"
#include "engine/shred_types.hpp"
#include "platform/journal_file.hpp"
#include "util/utc_time.hpp"

namespace vorn {

inline constexpr const char* kInterruptedDuringOverwrite = "Interrupted during overwrite: partly overwritten.";
inline constexpr const char* kInterruptedFolder = "Interrupted: the folder was not removed.";
inline constexpr const char* kNotReached = "Not reached: the job was interrupted before this item.";

class JobJournal final : public RunObserver {
 public:
  // Starts a journal at `path` for a job with these parameters, its first line (the
  // job and its targets) flushed; nothing when the file cannot be made (the job then
  // runs without one).
  static std::unique_ptr<JobJournal> create(const std::filesystem::path& path, const ShredJobParams& params,
                                            std::function<SystemTime()> utc_now);

  void run_started(const ShredRunSummary& head, const CollectedItemList& items) override;
  void item_started(std::size_t index, const CollectedItem& item) override;
  void item_finished(std::size_t index, const ShredItemResult& result) override;

  // The job's certificate is safe elsewhere: the journal is deleted.
  void discard();

 private:
  JobJournal(platform::JournalFile file, std::string algorithm_id, std::vector<std::string> paths,
             std::function<SystemTime()> utc_now);
  void append_line(const std::string& line);
  void sync();

  platform::JournalFile file_;
  std::string algorithm_id_;
  std::vector<std::string> paths_;
  std::function<SystemTime()> utc_now_;
  bool is_writable_ = true;
  std::chrono::steady_clock::time_point last_sync_;
};

// What a journal left behind tells: the run as far as it went, every item that was
// started and not finished marked as interrupted and every item not reached as
// such, and when it was last heard of.
struct InterruptedJob {
  std::string algorithm_id;
  ShredRunSummary summary;
  SystemTime last_activity;
};

// Nothing when the text has no readable first line (the job never got going). A job
// that never finished collecting its targets lists them all as not reached. A line
// cut short by the interruption, and anything after it, is ignored.
std::optional<InterruptedJob> read_job_journal(std::string_view text);

}  // namespace vorn
