/*
 * Writes job journals through JobJournal, reads the file back as text at chosen moments, and
 * checks what read_job_journal rebuilds from it. A snapshot taken between two journal calls stands
 * for a process that died there, so no test has to kill anything. JournalRun and finished_file
 * supply the files, items and results, and CountingClock makes the recorded times predictable. The
 * cases cover shred jobs, volume wipes, follow-up wipes, damaged text, journals in earlier formats
 * and masked paths. Two tests deal with the file itself: who may claim it while it is in use, and
 * what its blocks hold once it is removed.
 */
#include "jobs/job_journal.hpp"

#include <gtest/gtest.h>

#include "certificate/certificate_settings.hpp"
#include "certificate/certificate_test_support.hpp"
#include "jobs/certificate_assembly.hpp"
#include "engine/follow_up_wipe.hpp"
#include "engine/target_collection.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempFolder;

// A clock that moves only when it is asked, one second a call, so a journal's times depend on the
// number of readings and not on the machine's speed.
class CountingClock {
 public:
  // The first reading is 05 Mar 2026 14:07:09 UTC, the same moment as the start text in
  // JournalRun's run head; the next is 14:07:10, and so on.
  SystemTime operator()() { return SystemTime(std::chrono::seconds(1'772'719'629 + ticks_++)); }

 private:
  // The count belongs to one clock object. Each create call below is given a new one, so every
  // journal starts again from the same first second.
  int ticks_ = 0;
};

// The row of an item that went through completely. Path and size come from the item so that the
// rebuilt row can be compared with it; the rest is fixed, including three passes whatever
// algorithm the test chose. Tests that need a failure change the returned copy.
ShredItemResult finished_file(const CollectedItem& item) {
  ShredItemResult result;
  result.path = item.path;
  result.type = "file";
  result.status = "SUCCESS";
  result.pre_shred_hash = std::string(64, 'a');
  result.size_bytes = item.size_bytes;
  result.passes_completed = 3;
  result.verification_passed = true;
  return result;
}

// The shared set-up of a folder, a journal path and a work list. The path is initialised from
// temp, so temp must stay declared before it.
struct JournalRun {
  TempFolder temp;
  fs::path path = temp.path() / "job_journal.jsonl";
  // The list has the folder after its contents. The quotes in the second name must be escaped in a
  // JSON line, so comparing the rebuilt path with this one also tests the escaping. The sizes add
  // up to 10 + 5'000'000 + 7 + 0 = 5'000'017 bytes, which the summary is checked against.
  CollectedItemList items = {item("/w/first.txt", false, 10), item("/w/big \"quoted\".bin", false, 5'000'000),
                                      item("/w/last.txt", false, 7), item("/w", true, 0)};

  // Static, so that tests which need only an item can build one without making a JournalRun and
  // its folder.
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
    // The order matters: this call puts the whole work list in the journal, and the later lines
    // name an item by its index alone. Items 2 and 3 are never started, so the list is the one
    // place the reader can learn of them.
    journal->run_started(head, items);
    journal->item_started(0, items[0]);
    journal->item_finished(0, finished_file(items[0]));
    journal->item_started(1, items[1]);
    // The text is read while the journal object is still alive, so nothing that its destructor
    // might do can be part of the result.
    return read_text_file(path);  // the object dies as a killed process would: the file stays
  }
};

TEST(JobJournal, KilledJobReadsBackAsInterrupted) {
  JournalRun run;
  const std::string text = run.killed_mid_second_item();
  EXPECT_TRUE(fs::exists(run.path));
  // The journal holds the names of files being destroyed, so only its owner may read or write it;
  // a group or other bit would fail this comparison.
  EXPECT_EQ(fs::status(run.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const std::optional<InterruptedJob> job = read_job_journal(text);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->algorithm_id, "dod_3pass");
  const ShredRunSummary& summary = job->summary;
  EXPECT_TRUE(summary.was_interrupted);
  EXPECT_EQ((std::vector<std::string>{summary.timestamp_started, summary.storage_type, summary.mount_point}),
            (std::vector<std::string>{"05 Mar 2026 14:07:09 UTC", "hdd", "/"}));
  ASSERT_EQ(summary.items.size(), 4u);
  // One row for each state an item can be in: finished, started but not finished, and not started,
  // the last one twice. The cut item shows 0 passes because the count arrives with the result
  // line, which was never written.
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
    // The size is known even for items that were not reached, since it comes from the work list
    // and not from a result.
    EXPECT_EQ(summary.items[i].size_bytes, run.items[i].size_bytes);
  }
  // No result was written for the folder, so its type has to come from the is_dir mark in the work
  // list.
  EXPECT_EQ(summary.items[3].type, "directory");
  // Interrupted and unreached items count as failed: one success and three failures make four. The
  // byte total covers the whole list, not just the finished item.
  EXPECT_EQ((std::vector<std::uint64_t>{summary.total_items, summary.successful_items, summary.failed_items,
                                        summary.total_bytes}),
            (std::vector<std::uint64_t>{4, 1, 3, 5'000'017}));
  // The clock was read five times: on create, run_started, item_started, item_finished and the
  // second item_started. Those are seconds 0 to 4, so the job lasted 4 seconds and was last heard
  // of at 1'772'719'629 + 4. A further clock reading in the writer would change both numbers.
  EXPECT_EQ(summary.duration_seconds, 4.0);  // first line to last line, by the clock
  EXPECT_EQ(job->last_activity, SystemTime(std::chrono::seconds(1'772'719'633)));

  // The same builder as every job: never SUCCESS, and the statement says why.
  class NoRandom final : public RandomSource {
    // Gives the certificate builder constant bytes and reports success, so this test needs no
    // system randomness. None of the checks below looks at a value drawn from it.
    bool fill(std::span<std::uint8_t> out) override {
      std::fill(out.begin(), out.end(), 0);
      return true;
    }
  } random;
  // The rebuilt job carries the algorithm's id and not its description, so the algorithm is looked
  // up again here, and the last activity is passed in as the certificate's time.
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
  auto journal = JobJournal::create(path, params, CountingClock());
  ASSERT_NE(journal, nullptr);
  // Only create has run, so the targets in the first line are all there is. Each becomes a row of
  // its own, and /w/folder stays one row because nothing had listed its contents yet.
  const std::optional<InterruptedJob> job = read_job_journal(read_text_file(path));
  ASSERT_TRUE(job.has_value());
  ASSERT_EQ(job->summary.items.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(job->summary.items[i].path, params.paths[i]);
    EXPECT_EQ(job->summary.items[i].status, "FAILED");
    EXPECT_EQ(job->summary.items[i].error, kNotReached);
  }
  EXPECT_EQ(job->summary.failed_items, 2u);
  // Without a run head there is no recorded start text, so the start is formatted from the time of
  // the first line, the clock's first reading.
  EXPECT_EQ(job->summary.timestamp_started, format_utc_timestamp(SystemTime(std::chrono::seconds(1'772'719'629))));

  // Here the run's details sit in the first line and no separate run line follows. The row must
  // come from the item line, /w/x, and not from the target /w, and the start text must be kept as
  // written instead of being worked out from the time 5.
  const std::optional<InterruptedJob> earlier = read_job_journal(
      "{\"journal\":1,\"algorithm\":\"nist_clear\",\"paths\":[\"/w\"],\"timestamp_started\":\"05 Mar 2026\","
      "\"storage_type\":\"hdd\",\"filesystem\":\"ext4\",\"mount_point\":\"/\",\"item_count\":1,\"t\":5}\n"
      "{\"item\":0,\"path\":\"/w/x\",\"is_dir\":false,\"size_bytes\":3}\n");
  ASSERT_TRUE(earlier.has_value());
  ASSERT_EQ(earlier->summary.items.size(), 1u);
  EXPECT_EQ(earlier->summary.items[0].path, "/w/x");
  EXPECT_EQ(earlier->summary.timestamp_started, "05 Mar 2026");
}

// Damage may cost the lines from the damaged one on, but nothing before it. A text without a
// usable first line gives no job at all, which is a different answer from a job with no finished
// items.
TEST(JobJournal, CutShortOrDamagedTextIsReadUpToTheDamage) {
  JournalRun run;
  const std::string text = run.killed_mid_second_item();
  // The search runs from the end because the first item has a started line too; this finds the
  // second item's, the last line in the journal.
  const std::size_t started = text.rfind("{\"started\"");
  const struct {
    std::string text;
    // The outcome of the second item is what tells the cases apart, since the damage falls on the
    // line that says it was started.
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
    // Compares presence with expectation in both directions, so a job rebuilt from unusable text
    // fails just as a missing one does. The cases that expect nothing end at the next line.
    ASSERT_EQ(job.has_value(), c.second_error != nullptr);
    if (!job) continue;
    ASSERT_EQ(job->summary.items.size(), 4u);
    // The first item's result was written before the damaged line, so it must survive in every
    // case that yields a job.
    EXPECT_EQ(job->summary.items[0].status, "SUCCESS");
    EXPECT_EQ(job->summary.items[1].error, c.second_error);
  }
}

// A copy-on-write volume: the passes of /b/cow.bin went to new blocks, so the journal
// may show it gone only once the follow-up wipe of /b completed; /w/plain.bin, on a
// volume overwritten in place, is gone when its result says so. The journal is read
// as a kill or a power cut would leave it at each step.
TEST(JobJournal, CopyOnWriteItemReadsAsGoneOnlyAfterItsFollowUpWipe) {
  TempFolder temp;
  const fs::path path = temp.path() / "job_journal.jsonl";
  const CollectedItemList items = {JournalRun::item("/w/plain.bin", false, 3'000'000),
                                   JournalRun::item("/b/cow.bin", false, 6'000'000)};
  const FollowUpWipe wipe{"/b", "btrfs", "/b"};
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  params.paths = {"/w/plain.bin", "/b/cow.bin"};
  auto journal = JobJournal::create(path, params, CountingClock());
  ASSERT_NE(journal, nullptr);
  // The run head is left empty since no check here depends on it; the volume's details reach the
  // reader through the follow-up wipe's own lines.
  journal->run_started(ShredRunSummary{}, items);
  journal->item_started(0, items[0]);
  journal->item_finished(0, finished_file(items[0]));
  journal->item_started(1, items[1]);
  // The mark goes in before the item's result. If it came afterwards, a cut between the two lines
  // could leave a plain success for a file whose old blocks were still on the volume.
  journal->item_awaits_follow_up(1, wipe);
  const std::string mid_overwrite = read_text_file(path);
  journal->item_finished(1, finished_file(items[1]));
  const std::string before_wipe = read_text_file(path);
  journal->follow_up_started(wipe);
  const std::string during_wipe = read_text_file(path);
  journal->follow_up_finished(wipe, follow_up_wipe_row(wipe, true, 90'000'000, "Follow-up free-space wipe: done."));
  const std::string after_wipe = read_text_file(path);
  // Only the item's result line reached the disk, not the mark written before its passes.
  std::string mark_lost = before_wipe;
  // Cuts out exactly one line with its line break: if the mark began at 200 and its line break
  // stood at 260, 61 characters would go. The copy is edited, so before_wipe stays whole for its
  // own case.
  const std::size_t mark = mark_lost.find("{\"awaits_wipe\"");
  mark_lost.erase(mark, mark_lost.find('\n', mark) + 1 - mark);

  const std::string before_note = follow_up_remains_note(follow_up_interrupted_why(wipe, false));
  const std::string during_note = follow_up_remains_note(follow_up_interrupted_why(wipe, true));
  // With the mark gone, the reader has only the mount point that the result line repeats. The
  // expected note is therefore built from a wipe that has its mount point and nothing else.
  const std::string lost_note =
      follow_up_remains_note(follow_up_interrupted_why(FollowUpWipe{"/b", "", ""}, false));
  const struct {
    const char* name;
    // The rows refer to the snapshot strings above instead of copying them, so those strings must
    // outlive the table.
    const std::string& text;
    const char* status;
    std::optional<std::string> error;
    const char* wipe_row;  // the status of the wipe's own row; nothing when it never began
  } cases[] = {
      {"mid overwrite", mid_overwrite, "FAILED", kInterruptedDuringOverwrite, nullptr},
      {"before the wipe", before_wipe, "FAILED", before_note, nullptr},
      {"mark lost", mark_lost, "FAILED", lost_note, nullptr},
      {"during the wipe", during_wipe, "FAILED", during_note, "FAILED"},
      {"after the wipe", after_wipe, "SUCCESS", std::nullopt, "SUCCESS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<InterruptedJob> job = read_job_journal(c.text);
    ASSERT_TRUE(job.has_value());
    const ShredRunSummary& summary = job->summary;
    // A wipe that was started adds a row of its own after the two items; one that was only awaited
    // does not.
    ASSERT_EQ(summary.items.size(), c.wipe_row ? 3u : 2u);
    EXPECT_EQ(summary.items[0].status, "SUCCESS");
    EXPECT_EQ(summary.items[1].status, c.status);
    EXPECT_EQ(summary.items[1].error, c.error);
    // The result line said that verification passed, yet an item whose wipe did not complete must
    // not keep that claim. The flag is therefore expected to be true exactly when the row has no
    // error.
    EXPECT_EQ(summary.items[1].verification_passed, c.error == std::nullopt);
    if (c.wipe_row) {
      EXPECT_EQ(summary.items[2].path, "/b");
      EXPECT_EQ(summary.items[2].status, c.wipe_row);
    }
    EXPECT_EQ(summary.total_items, summary.items.size());
    // The wipe's row is counted like an item's. During the wipe that gives one success and two
    // failures out of three rows; after it, three successes.
    EXPECT_EQ(summary.successful_items + summary.failed_items, summary.items.size());
  }
  // The expected notes come from the same helpers that the program uses, so comparing them cannot
  // catch a wrong wording. These three checks fix the phrases that a reader of the certificate
  // relies on.
  EXPECT_NE(before_note.find("may remain"), std::string::npos);
  EXPECT_NE(before_note.find("before the free-space wipe of btrfs volume /b"), std::string::npos);
  EXPECT_NE(during_note.find("free-space wipe of btrfs volume /b was interrupted"), std::string::npos);
}

// A volume wipe keeps its volume and stages: the rebuilt record names the volume and
// the stage the interruption cut.
TEST(JobJournal, VolumeWipeReadsBackWithItsVolumeAndTheStageItWasCutIn) {
  TempFolder temp;
  const fs::path path = temp.path() / "job_journal.jsonl";
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  params.paths = {"/media/stick/a.txt"};
  VolumeWipeRecord volume;
  volume.mount_point = "/media/stick";
  volume.label = "STICK";
  volume.device = "/dev/sdz1";
  volume.filesystem = "EXT4";
  volume.media = "usb";
  volume.is_removable = true;
  volume.total_bytes = 64'000'000;
  auto journal = JobJournal::create(path, params, CountingClock());
  ASSERT_NE(journal, nullptr);
  // The volume is recorded before the work list, so even a job cut while shredding, as in the
  // first snapshot, can say which volume it was retiring.
  journal->volume_wipe_started(volume, true);
  const CollectedItemList items = {JournalRun::item("/media/stick/a.txt", false, 10)};
  journal->run_started(ShredRunSummary{}, items);
  journal->item_started(0, items[0]);
  journal->item_finished(0, finished_file(items[0]));
  const std::string shredding = read_text_file(path);
  journal->stage_started(kFreeSpaceStage);
  const std::string filling = read_text_file(path);
  journal->stage_finished(kFreeSpaceStage, "complete", 63'000'000);
  journal->stage_started(kTrimStage);
  const std::string trimming = read_text_file(path);

  // The snapshots stop at successive points. A stage with no line reads as not run, one with only
  // a start line as interrupted, and one with an end line keeps the outcome and byte count it was
  // given. The filling case therefore reports 0 bytes, and 63'000'000 appears only once that stage
  // has ended.
  const struct {
    const char* name;
    const std::string& text;
    const char* free_space;  // how the outcome begins
    std::uint64_t filled;
    const char* trim;
  } cases[] = {
      {"shredding", shredding, "not run: the program stopped before the fill", 0, "not run: the program stopped"},
      {"filling", filling, "interrupted: the program stopped during the fill", 0, "not run: the program stopped"},
      {"trimming", trimming, "complete", 63'000'000, "interrupted: the program stopped while TRIM ran"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<InterruptedJob> job = read_job_journal(c.text);
    ASSERT_TRUE(job.has_value());
    ASSERT_TRUE(job->volume.has_value());
    const VolumeWipeRecord& read = *job->volume;
    EXPECT_EQ((std::vector<std::string>{read.mount_point, read.label, read.device, read.filesystem, read.media}),
              (std::vector<std::string>{"/media/stick", "STICK", "/dev/sdz1", "EXT4", "usb"}));
    EXPECT_TRUE(read.is_removable);
    EXPECT_EQ(read.total_bytes, 64'000'000u);
    // The test never sets these two counts in the volume it hands over; they follow from the
    // single item that finished with success.
    EXPECT_EQ(read.items_shredded, 1u);
    EXPECT_EQ(read.items_failed, 0u);
    // A search backwards from position 0 can match only at the very start, so this tests how the
    // outcome begins and leaves the rest of its text free.
    EXPECT_EQ(read.free_space_outcome.rfind(c.free_space, 0), 0u) << read.free_space_outcome;
    EXPECT_EQ(read.free_space_bytes_filled, c.filled);
    EXPECT_EQ(read.trim_outcome.rfind(c.trim, 0), 0u) << read.trim_outcome;
  }
  // A shred job's journal has no volume.
  JournalRun run;
  EXPECT_FALSE(read_job_journal(run.killed_mid_second_item())->volume.has_value());
}

// A journal the previous version left behind (before an upgrade): a copy-on-write
// item was marked by a failed result line just before the follow-up wipe, and
// reads as it did then.
TEST(JobJournal, JournalOfThePreviousVersionStillReads) {
  const std::string note = follow_up_remains_note("the free-space wipe of btrfs volume /b was interrupted");
  // Written out by hand instead of through JobJournal, so a change to the writer cannot quietly
  // change the old format that this test protects. Item 0 has two result lines, a success at 1003
  // and a failure at 1006, and the later one must win.
  const std::string text =
      "{\"algorithm\":\"nist_clear\",\"journal\":1,\"paths\":[\"/b\"],\"t\":1000}\n"
      "{\"filesystem\":\"btrfs\",\"item_count\":2,\"mount_point\":\"/b\",\"run\":true,\"storage_type\":\"ssd\","
      "\"t\":1001,\"timestamp_started\":\"05 Mar 2026 14:07:09 UTC\"}\n"
      "{\"is_dir\":false,\"item\":0,\"path\":\"/b/a.bin\",\"size_bytes\":6291456}\n"
      "{\"is_dir\":false,\"item\":1,\"path\":\"/b/b.bin\",\"size_bytes\":6291456}\n"
      "{\"started\":0,\"t\":1002}\n"
      "{\"finished\":0,\"result\":{\"error\":null,\"passes_completed\":1,\"path\":\"/b/a.bin\",\"pre_shred_hash\":\"" +
      std::string(64, 'a') +
      "\",\"size_bytes\":6291456,\"status\":\"SUCCESS\",\"type\":\"file\",\"verification_passed\":true},\"t\":1003}\n"
      "{\"started\":1,\"t\":1004}\n"
      "{\"finished\":1,\"result\":{\"error\":null,\"passes_completed\":1,\"path\":\"/b/b.bin\",\"pre_shred_hash\":\"" +
      std::string(64, 'b') +
      "\",\"size_bytes\":6291456,\"status\":\"SUCCESS\",\"type\":\"file\",\"verification_passed\":true},\"t\":1005}\n"
      "{\"finished\":0,\"result\":{\"error\":" + to_compact_json(Json(note)) +
      ",\"passes_completed\":1,\"path\":\"/b/a.bin\",\"pre_shred_hash\":null,\"size_bytes\":6291456,"
      "\"status\":\"FAILED\",\"type\":\"file\",\"verification_passed\":false},\"t\":1006}\n";
  const std::optional<InterruptedJob> job = read_job_journal(text);
  ASSERT_TRUE(job.has_value());
  EXPECT_FALSE(job->volume.has_value());
  ASSERT_EQ(job->summary.items.size(), 2u);
  EXPECT_EQ(job->summary.items[0].status, "FAILED");
  EXPECT_EQ(job->summary.items[0].error, note);
  EXPECT_EQ(job->summary.items[1].status, "SUCCESS");  // what that version wrote, read as written
  EXPECT_EQ(job->summary.timestamp_started, "05 Mar 2026 14:07:09 UTC");
  // Only item 0 was given a second, failed line, and its earlier success must not be counted as
  // well.
  EXPECT_EQ(job->summary.failed_items, 1u);
}

// Checks that a journal in use can be neither taken over nor started afresh by a second opener,
// and that it can be claimed once its writer has gone.
TEST(JobJournal, LiveJournalIsNeitherClaimedNorReplaced) {
  TempFolder temp;
  const fs::path path = temp.path() / "job_journal.jsonl";
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  {
    auto journal = JobJournal::create(path, params, CountingClock());
    ASSERT_NE(journal, nullptr);
    journal->run_started(ShredRunSummary{}, {});
    const std::string text = read_text_file(path);
    // Another instance of the program: the lock is per open file, so this process stands in for it.
    auto claimed = platform::JournalFile::claim_existing(path);
    // A journal held by a live writer is not an error: the call succeeds and returns no file. A
    // caller can thus tell a job still running from a journal it could not open.
    ASSERT_TRUE(claimed.is_ok());
    EXPECT_FALSE(claimed.value().has_value());
    // A second create must give up before it touches the file. Emptying it first and testing the
    // lock afterwards would destroy the running job's record, which the comparison on the next
    // line would show.
    EXPECT_EQ(JobJournal::create(path, params, CountingClock()), nullptr);
    EXPECT_EQ(read_text_file(path), text);
  }
  // The inner block has ended and the writer with it, which releases the lock but leaves the file,
  // so the same claim now yields the journal.
  auto claimed = platform::JournalFile::claim_existing(path);
  ASSERT_TRUE(claimed.is_ok() && claimed.value().has_value());
  // What the removed file's blocks held, seen through a second name of the same file.
  const fs::path witness = temp.path() / "witness";
  // The link must be made, and the size read, before the removal. Removing the journal takes away
  // one name only, and the second keeps the contents readable for the check.
  fs::create_hard_link(path, witness);
  const std::uintmax_t size = fs::file_size(path);
  EXPECT_TRUE(claimed.value()->remove().is_ok());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(read_text_file(witness), std::string(size, '\0')) << "the journal's names were left readable";
}

// The writer's own descriptor appends (O_APPEND), which on Linux also moves pwrite to
// the end: the discard must still land on the journal's bytes, not after them.
TEST(JobJournal, DiscardedJournalLeavesZerosWhereItsLinesWere) {
  JournalRun run;
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  params.paths = {"/w"};
  auto journal = JobJournal::create(run.path, params, CountingClock());
  ASSERT_NE(journal, nullptr);
  journal->run_started(ShredRunSummary{}, run.items);
  journal->item_started(0, run.items[0]);
  journal->item_finished(0, finished_file(run.items[0]));
  const fs::path witness = run.temp.path() / "witness";
  fs::create_hard_link(run.path, witness);
  const std::uintmax_t size = fs::file_size(run.path);
  journal->discard();
  EXPECT_FALSE(fs::exists(run.path));
  // The size is compared along with the contents. If the zeros were appended to a journal of 500
  // bytes, the witness would hold 1000 with the old lines still in front; if the file were cut to
  // nothing, it would be empty. Both fail.
  EXPECT_EQ(read_text_file(witness), std::string(size, '\0')) << "the journal's names were left readable";
}

// With masking on, no line holds the user's folder name, and the record read back is
// the masked one the certificate would show.
TEST(JobJournal, MaskedJournalHoldsNoUserFolderName) {
  TempFolder temp;
  const fs::path path = temp.path() / "job_journal.jsonl";
  // This home lies outside /home, so it can be masked only because it is passed to create. The
  // second user's path under /home is masked without being named there.
  const std::string home = "/srv/people/ann-secret";
  const CollectedItemList items = {JournalRun::item(home + "/docs/a.txt", false, 10),
                                   JournalRun::item("/home/bob-secret/b.txt", false, 20),
                                   JournalRun::item(home + "/docs", true, 0)};
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  params.paths = {home + "/docs", "/home/bob-secret/b.txt"};
  auto journal = JobJournal::create(path, params, CountingClock(), JournalPaths{true, home});
  ASSERT_NE(journal, nullptr);
  ShredRunSummary head;
  // The name is planted wherever a path can enter the journal: the targets, the work list, the
  // run's mount point, an error message and the follow-up wipe.
  head.mount_point = home;
  journal->run_started(head, items);
  journal->item_started(0, items[0]);
  ShredItemResult failed = finished_file(items[0]);
  failed.status = "FAILED";
  // The path stands in the middle of a sentence here, so masking whole path fields alone would let
  // it through.
  failed.error = "cannot open " + items[0].path + ": denied";
  journal->item_finished(0, failed);
  FollowUpWipe wipe{home, "btrfs", home + "/docs"};
  journal->item_started(1, items[1]);
  journal->item_awaits_follow_up(1, wipe);
  journal->item_finished(1, finished_file(items[1]));
  journal->follow_up_started(wipe);
  const std::string text = read_text_file(path);
  for (const char* name : {"ann-secret", "bob-secret"}) {
    EXPECT_EQ(text.find(name), std::string::npos) << name << " in\n" << text;
  }

  const std::optional<InterruptedJob> job = read_job_journal(text);
  ASSERT_TRUE(job.has_value());
  const auto& rows = job->summary.items;
  ASSERT_EQ(rows.size(), 4u);  // three items and the follow-up wipe
  EXPECT_EQ(rows[0].path, "/srv/people/***/docs/a.txt");
  EXPECT_EQ(rows[0].error, "cannot open /srv/people/***/docs/a.txt: denied");
  EXPECT_EQ(rows[1].path, "/home/***/b.txt");
  // The masked mount points still pair the item with its wipe: cut short, so not gone.
  EXPECT_EQ(rows[1].status, "FAILED");
  // The folder was listed but never started, so masking its path must not change how it is
  // reported.
  EXPECT_EQ(rows[2].error, kNotReached);
}

}  // namespace
}  // namespace vorn
