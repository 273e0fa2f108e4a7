/*
 * Checks that the lines JobJournal writes are enough for read_job_journal to rebuild a run that
 * never ended. JournalRun drives the real writer in the order a job does (create, run_started,
 * then items) on a file in a temporary folder, stops partway and hands back the file's text. The
 * tests parse that text whole, cut short or damaged, and one carries the result on into a
 * certificate. CountingClock replaces the time, so durations and timestamps can be compared
 * exactly. The last test turns to the file itself and its lock while a writer is alive.
 */
#include "jobs/job_journal.hpp"

#include <gtest/gtest.h>

#include "certificate/certificate_settings.hpp"
#include "certificate/certificate_test_support.hpp"
#include "jobs/certificate_assembly.hpp"
#include "engine/target_collection.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempFolder;

// Each call returns one second more than the last, beginning at 05 Mar 2026 14:07:09 UTC. The
// journal asks for the time once per line that carries a "t", so seconds count those lines. It is
// passed by value, so every journal starts again from the first tick.
class CountingClock {
 public:
  SystemTime operator()() { return SystemTime(std::chrono::seconds(1'772'719'629 + ticks_++)); }

 private:
  int ticks_ = 0;
};

ShredItemResult finished_file(const CollectedItem& item) {
  ShredItemResult result;
  result.path = item.path;
  result.type = "file";
  result.status = "SUCCESS";
  // Any text other than empty or "N/A" is kept as a hash when the line is read back.
  result.pre_shred_hash = std::string(64, 'a');
  result.size_bytes = item.size_bytes;
  result.passes_completed = 3;
  result.verification_passed = true;
  return result;
}

// `path` is built from `temp`, so `temp` must stay declared before it.
struct JournalRun {
  TempFolder temp;
  fs::path path = temp.path() / "job_journal.jsonl";
  // The quotes in the second name test the JSON escaping. Its 5,000,000 bytes are above the 1 MiB
  // limit from which item_started always flushes. The folder comes last, after the files in it.
  CollectedItemList items = {item("/w/first.txt", false, 10), item("/w/big \"quoted\".bin", false, 5'000'000),
                                      item("/w/last.txt", false, 7), item("/w", true, 0)};

  static CollectedItem item(std::string path, bool is_dir, std::uint64_t size) {
    CollectedItem collected;
    collected.path = std::move(path);
    collected.is_dir = is_dir;
    collected.size_bytes = size;
    return collected;
  }

  // A job killed while overwriting its second item.
  std::string killed_mid_second_item() {
    ShredJobParams params;
    params.algorithm = get_algorithm("dod_3pass");
    params.paths = {"/w"};
    auto journal = JobJournal::create(path, params, CountingClock());
    EXPECT_NE(journal, nullptr);
    ShredRunSummary head;
    head.timestamp_started = "05 Mar 2026 14:07:09 UTC";
    head.storage_type = "hdd";
    head.filesystem = "ext4";
    head.mount_point = "/";
    journal->run_started(head, items);
    // Item 0 gets both lines, item 1 only "started", items 2 and 3 neither: the three states the
    // reader must tell apart.
    journal->item_started(0, items[0]);
    journal->item_finished(0, finished_file(items[0]));
    journal->item_started(1, items[1]);
    return read_text_file(path);  // the object dies as a killed process would: the file stays
  }
};

TEST(JobJournal, KilledJobReadsBackAsInterrupted) {
  JournalRun run;
  const std::string text = run.killed_mid_second_item();
  EXPECT_TRUE(fs::exists(run.path));
  // The journal lists the user's paths, so only the owner may read it. The mask leaves just the
  // read, write and execute bits to compare.
  EXPECT_EQ(fs::status(run.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const std::optional<InterruptedJob> job = read_job_journal(text);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->algorithm_id, "dod_3pass");
  const ShredRunSummary& summary = job->summary;
  EXPECT_TRUE(summary.was_interrupted);
  EXPECT_EQ((std::vector<std::string>{summary.timestamp_started, summary.storage_type, summary.mount_point}),
            (std::vector<std::string>{"05 Mar 2026 14:07:09 UTC", "hdd", "/"}));
  ASSERT_EQ(summary.items.size(), 4u);
  // The 3 passes come from the "finished" line, while items without one get a result made up by
  // the reader, with no passes. The folder was never started, so it reads as not reached, not as
  // an interrupted folder.
  const struct {
    const char* status;
    std::optional<std::string> error;
    std::uint64_t passes;
  } expected[] = {{"SUCCESS", std::nullopt, 3},
                  {"FAILED", kInterruptedDuringOverwrite, 0},
                  {"FAILED", kNotReached, 0},
                  {"FAILED", kNotReached, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(summary.items[i].path, run.items[i].path);
    EXPECT_EQ(summary.items[i].status, expected[i].status);
    EXPECT_EQ(summary.items[i].error, expected[i].error);
    EXPECT_EQ(summary.items[i].passes_completed, expected[i].passes);
    EXPECT_EQ(summary.items[i].size_bytes, run.items[i].size_bytes);
  }
  // No "finished" line gave this type; the reader derives it from is_dir in the work list.
  EXPECT_EQ(summary.items[3].type, "directory");
  // Bytes are summed over all items, finished or not: 10 + 5,000,000 + 7 + 0 = 5,000,017. One
  // success and three failures make the four.
  EXPECT_EQ((std::vector<std::uint64_t>{summary.total_items, summary.successful_items, summary.failed_items,
                                        summary.total_bytes}),
            (std::vector<std::uint64_t>{4, 1, 3, 5'000'017}));
  // Five lines carry a time: the head, the run, started 0, finished 0 and started 1, at ticks 0 to
  // 4. The item lines have none, so the length of the work list does not change the duration.
  EXPECT_EQ(summary.duration_seconds, 4.0);  // first line to last line, by the clock
  EXPECT_EQ(job->last_activity, SystemTime(std::chrono::seconds(1'772'719'633)));

  // The same builder as every job: never SUCCESS, and the statement says why.
  class NoRandom final : public RandomSource {
    // A fixed fill keeps the system's random source out of the test.
    bool fill(std::span<std::uint8_t> out) override {
      std::fill(out.begin(), out.end(), 0);
      return true;
    }
  } random;
  const SanitizationCertificate certificate =
      build_certificate(summary, get_algorithm(job->algorithm_id), CertificateSettings{}, job->last_activity, random,
                        RunnerIdentity{});
  EXPECT_EQ(certificate.sanitization_status, "PARTIAL_FAILURE");
  EXPECT_NE(certificate.compliance_statement.find("interrupted"), std::string::npos);
  EXPECT_EQ(certificate.algorithm_name, get_algorithm("dod_3pass").name);
}

// Killed before its targets were collected (the journal holds only its first line):
// still a record, of targets not reached. A journal of the earlier form, whose first
// line also describes the run, still reads.
TEST(JobJournal, JobKilledWhileCollectingListsItsTargetsAsNotReached) {
  TempFolder temp;
  const fs::path path = temp.path() / "job_journal.jsonl";
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  params.paths = {"/w/a.txt", "/w/folder"};
  // run_started is not called, so the text has no "run" line and the reader builds its items from
  // the "paths" of the first line.
  auto journal = JobJournal::create(path, params, CountingClock());
  ASSERT_NE(journal, nullptr);
  const std::optional<InterruptedJob> job = read_job_journal(read_text_file(path));
  ASSERT_TRUE(job.has_value());
  ASSERT_EQ(job->summary.items.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(job->summary.items[i].path, params.paths[i]);
    EXPECT_EQ(job->summary.items[i].status, "FAILED");
    EXPECT_EQ(job->summary.items[i].error, kNotReached);
  }
  EXPECT_EQ(job->summary.failed_items, 2u);
  // With no run line to name a start time, the reader formats the first line's "t", which is the
  // clock's first tick.
  EXPECT_EQ(job->summary.timestamp_started, format_utc_timestamp(SystemTime(std::chrono::seconds(1'772'719'629))));

  // Written out by hand because the writer puts the run on a line of its own. The timestamp on the
  // first line marks the run as known, so "/w" is not added as an item and the count below stays
  // at one.
  const std::optional<InterruptedJob> earlier = read_job_journal(
      "{\"journal\":1,\"algorithm\":\"nist_clear\",\"paths\":[\"/w\"],\"timestamp_started\":\"05 Mar 2026\","
      "\"storage_type\":\"hdd\",\"filesystem\":\"ext4\",\"mount_point\":\"/\",\"item_count\":1,\"t\":5}\n"
      "{\"item\":0,\"path\":\"/w/x\",\"is_dir\":false,\"size_bytes\":3}\n");
  ASSERT_TRUE(earlier.has_value());
  ASSERT_EQ(earlier->summary.items.size(), 1u);
  EXPECT_EQ(earlier->summary.items[0].path, "/w/x");
  EXPECT_EQ(earlier->summary.timestamp_started, "05 Mar 2026");
}

TEST(JobJournal, CutShortOrDamagedTextIsReadUpToTheDamage) {
  JournalRun run;
  const std::string text = run.killed_mid_second_item();
  // The last "started" line is the one for item 1, and also the last line of the text.
  const std::size_t started = text.rfind("{\"started\"");
  // Cutting three characters takes the newline too, and the reader drops a line without one. The
  // line of zeros has its newline but is no JSON object, so reading stops there. The last three
  // cases have no complete first line with "journal" in it, so there is no job to report.
  const struct {
    std::string text;
    const char* second_error;  // nothing: the journal says nothing at all
  } cases[] = {
      // The "started" line lost its end: the second item reads as not reached.
      {text.substr(0, text.size() - 3), kNotReached},
      // Zeros where a power cut left the tail unwritten.
      {text.substr(0, started) + std::string(40, '\0') + "\n", kNotReached},
      {text, kInterruptedDuringOverwrite},
      {"", nullptr},
      {"{\"journal\":1", nullptr},
      {"{\"item\":0,\"path\":\"/x\"}\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::optional<InterruptedJob> job = read_job_journal(c.text);
    ASSERT_EQ(job.has_value(), c.second_error != nullptr);
    if (!job) continue;
    // The damage always comes after the work list and item 0's "finished" line, so four items and
    // the first success must survive it.
    ASSERT_EQ(job->summary.items.size(), 4u);
    EXPECT_EQ(job->summary.items[0].status, "SUCCESS");
    EXPECT_EQ(job->summary.items[1].error, c.second_error);
  }
}

TEST(JobJournal, LiveJournalIsNeitherClaimedNorReplaced) {
  TempFolder temp;
  const fs::path path = temp.path() / "job_journal.jsonl";
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  {
    // The inner block ends the writer's life, and with it the lock, before the second claim.
    auto journal = JobJournal::create(path, params, CountingClock());
    ASSERT_NE(journal, nullptr);
    journal->run_started(ShredRunSummary{}, {});
    const std::string text = read_text_file(path);
    // Another instance of the program: the lock is per open file, so this process stands in for it.
    auto claimed = platform::JournalFile::claim_existing(path);
    ASSERT_TRUE(claimed.is_ok());
    // A held journal is not an error: the call succeeds and returns no file.
    EXPECT_FALSE(claimed.value().has_value());
    EXPECT_EQ(JobJournal::create(path, params, CountingClock()), nullptr);
    // The refused create must leave the text alone; emptying the file before asking for the lock
    // would lose the running job's record.
    EXPECT_EQ(read_text_file(path), text);
  }
  auto claimed = platform::JournalFile::claim_existing(path);
  // The writer's end leaves the file behind, and now it can be claimed and removed, as after a
  // killed job.
  ASSERT_TRUE(claimed.is_ok() && claimed.value().has_value());
  EXPECT_TRUE(claimed.value()->remove().is_ok());
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace vorn
