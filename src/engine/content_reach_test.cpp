// What the passes reached, with the file system's answers faked: copy-on-write and
// journalled files wait for the follow-up wipe of their volume (and the run's observer
// is told so before their first pass), shared blocks fail the item, and a wipe that is
// declined, cancelled or cut short fails the items it was meant to finish.
#include "engine/content_reach.hpp"

#include <gtest/gtest.h>

#include "engine/follow_up_wipe.hpp"
#include "engine/item_texts.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_test_support.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;
using platform::BlockFacts;
using platform::WriteBehaviour;

BlockFacts facts(WriteBehaviour behaviour, bool is_nocow = false, bool is_journalled = false, bool is_shared = false) {
  BlockFacts made;
  made.behaviour = behaviour;
  made.filesystem = behaviour == WriteBehaviour::kInPlace ? "ext4" : "btrfs";
  made.is_nocow = is_nocow;
  made.has_journalled_data = is_journalled;
  made.has_shared_blocks = is_shared;
  return made;
}

// What the job journal hears of the follow-up wipes, and what each file held then.
struct WipeEvents final : RunObserver {
  std::vector<std::string> paths;
  std::vector<std::string> events;
  void run_started(const ShredRunSummary&, const CollectedItemList& items) override {
    for (std::size_t i = 0; i < items.size(); ++i) paths.push_back(items[i].path);
  }
  void item_started(std::size_t, const CollectedItem&) override {}
  void item_finished(std::size_t index, const ShredItemResult& result) override {
    events.push_back("finished " + std::to_string(index) + " " + result.status);
  }
  void item_awaits_follow_up(std::size_t index, const FollowUpWipe& wipe) override {
    const bool is_untouched = read_file(paths[index]).starts_with("VORN-ITEM-CONTENT-");
    events.push_back("awaits " + std::to_string(index) + (is_untouched ? " untouched" : " written") + " " +
                     wipe.filesystem);
  }
  void follow_up_started(const FollowUpWipe&) override { events.push_back("wipe"); }
  void follow_up_finished(const FollowUpWipe&, const ShredItemResult& row) override {
    events.push_back("wiped " + row.status);
  }
};

// NTFS: a small file's content inside its file record, and its alternate data
// streams, are named beside a success; a failure keeps its own reason alone.
TEST(ContentReach, AFileRecordAndStreamsAreNamedBesideASuccess) {
  BlockFacts ntfs;
  ntfs.filesystem = "ntfs";
  ntfs.is_in_file_record = true;
  BlockFacts shared = ntfs;
  shared.has_shared_blocks = true;
  const struct {
    const char* name;
    BlockFacts facts;
    std::vector<std::string> streams;
    const char* status;
    std::vector<std::string> notes;  // parts of the error text, in order
  } cases[] = {
      {"in its record, two streams", ntfs, {"Zone.Identifier", "summary"}, "SUCCESS",
       {kInFileRecordNotice, "alternate data streams had the same passes and went with it: Zone.Identifier, summary."}},
      {"clusters of its own, no stream", facts(WriteBehaviour::kInPlace), {}, "SUCCESS", {}},
      {"shared blocks", shared, {"Zone.Identifier"}, "FAILED", {"shared with another file or a snapshot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    write_file(folder / "note.txt", marked_content(600));
    RecordingFileSystem recorder;
    recorder.fake_block_facts = c.facts;
    recorder.fake_stream_names = c.streams;
    FakeEnvironment environment;
    environment.file_system = &recorder;
    RecordedRun state;
    const ShredRunSummary summary = run_shred(job_with("nist_clear", {folder / "note.txt"}), state, environment.services());
    ASSERT_EQ(summary.items.size(), 1u);
    const ShredItemResult item = summary.items[0];
    EXPECT_EQ(item.status, c.status);
    EXPECT_EQ(item.error.has_value(), !c.notes.empty());
    std::size_t at = 0;
    for (const std::string& note : c.notes) {
      ASSERT_TRUE(item.error.has_value());
      at = item.error->find(note, at);
      EXPECT_NE(at, std::string::npos) << note << " in " << *item.error;
    }
    if (std::string(c.status) == "FAILED") {
      EXPECT_EQ(item.error->find("streams"), std::string::npos) << *item.error;
    }
  }
}

TEST(ContentReach, OnlyWhatIsReallyGoneIsReportedGone) {
  enum class Wipe { kCompletes, kCancelled, kCutShort, kReservedLeft };
  struct Case {
    const char* name;
    BlockFacts facts;
    bool follow_up_wipe;
    Wipe wipe;
    int wipes_run;             // calls of the wipe service
    const char* item_status;   // of both files
    const char* note_part;     // in the files' error text; nullptr: no note
    const char* row_status;    // of the wipe's own row; nullptr: no row
  };
  const std::vector<Case> cases = {
      {"in place", facts(WriteBehaviour::kInPlace), true, Wipe::kCompletes, 0, "SUCCESS", nullptr, nullptr},
      {"copy-on-write, wiped", facts(WriteBehaviour::kCopyOnWrite), true, Wipe::kCompletes, 1, "SUCCESS", nullptr,
       "SUCCESS"},
      {"copy-on-write, declined", facts(WriteBehaviour::kCopyOnWrite), false, Wipe::kCompletes, 0, "FAILED",
       "declined by the operator", nullptr},
      {"copy-on-write, cancelled", facts(WriteBehaviour::kCopyOnWrite), true, Wipe::kCancelled, 1, "FAILED",
       "was cancelled", "FAILED"},
      {"copy-on-write, disk would not fill", facts(WriteBehaviour::kCopyOnWrite), true, Wipe::kCutShort, 1, "FAILED",
       "could not be completed", "FAILED"},
      {"journalled data, run without root on ext4", facts(WriteBehaviour::kInPlace, false, true), true,
       Wipe::kReservedLeft, 1, "FAILED", "reserved for the administrator", "FAILED"},
      {"NOCOW file", facts(WriteBehaviour::kCopyOnWrite, true), true, Wipe::kCompletes, 0, "SUCCESS", nullptr, nullptr},
      {"journalled data", facts(WriteBehaviour::kInPlace, false, true), true, Wipe::kCompletes, 1, "SUCCESS", nullptr,
       "SUCCESS"},
      {"log-structured", facts(WriteBehaviour::kLogStructured), true, Wipe::kCompletes, 1, "SUCCESS", nullptr,
       "SUCCESS"},
      {"shared blocks", facts(WriteBehaviour::kCopyOnWrite, false, false, true), true, Wipe::kCompletes, 0, "FAILED",
       "shared with another file or a snapshot", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    write_file(folder / "box/a.txt", marked_content(5000));
    write_file(folder / "box/b.txt", marked_content(70000));
    RecordingFileSystem recorder;
    recorder.fake_block_facts = c.facts;
    FakeEnvironment environment;
    environment.file_system = &recorder;
    ShredServices services = environment.services();
    int wipes = 0;
    std::string wiped_folder;
    services.wipe_free_space = [&](const std::string& where, ProgressSink&, const std::atomic<bool>&) {
      ++wipes;
      wiped_folder = where;
      FreeSpaceFill fill;
      fill.is_folder = true;
      fill.bytes_written = c.wipe == Wipe::kCutShort ? 0 : 64u << 20;
      fill.was_cancelled = c.wipe == Wipe::kCancelled;
      fill.left_reserved_blocks = c.wipe == Wipe::kReservedLeft;
      return fill;
    };
    ShredJobParams params = job_with("nist_clear", {folder / "box"});
    params.follow_up_wipe = c.follow_up_wipe;
    WipeEvents observer;
    services.observer = &observer;
    RecordedRun state;
    const ShredRunSummary summary = run_shred(params, state, services);

    EXPECT_EQ(wipes, c.wipes_run);
    if (wipes > 0) {
      EXPECT_EQ(wiped_folder, folder.path().string()) << "the parts go where the job never removes";
    }
    ASSERT_GE(summary.items.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(summary.items[i].status, c.item_status) << summary.items[i].path;
      if (c.note_part) {
        ASSERT_TRUE(summary.items[i].error.has_value());
        EXPECT_NE(summary.items[i].error->find(c.note_part), std::string::npos) << *summary.items[i].error;
      } else {
        EXPECT_FALSE(summary.items[i].error.has_value());
      }
    }
    EXPECT_FALSE(fs::exists(folder.path() / "box/a.txt")) << "the files are shredded either way";
    EXPECT_EQ(summary.items.size(), c.row_status ? 4u : 3u);
    if (c.row_status) {
      EXPECT_EQ(summary.items.back().status, c.row_status);
    }
    EXPECT_EQ(summary.total_items, summary.items.size());
    EXPECT_EQ(summary.successful_items + summary.failed_items, summary.total_items);

    // Every file that waits for a wipe is marked so before its first pass, the wipe is
    // announced before it runs, and its end is told with its row. The files of one
    // folder are told finished together, once that folder is flushed.
    const bool awaits = c.row_status || !c.follow_up_wipe;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 2; ++i) {
      if (awaits) expected.push_back("awaits " + std::to_string(i) + " untouched " + c.facts.filesystem);
    }
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string index = std::to_string(i);
      // Shared blocks fail the item at once; the others fail, if at all, with their wipe.
      const bool is_first_success = awaits || std::string(c.item_status) == "SUCCESS";
      expected.push_back("finished " + index + (is_first_success ? " SUCCESS" : " FAILED"));
    }
    expected.push_back("finished 2 SUCCESS");  // the folder
    if (c.row_status) {
      expected.push_back("wipe");
      if (std::string(c.row_status) == "FAILED") {
        expected.push_back("finished 0 FAILED");
        expected.push_back("finished 1 FAILED");
      }
      expected.push_back(std::string("wiped ") + c.row_status);
    } else if (!c.follow_up_wipe) {
      expected.push_back("finished 0 FAILED");
      expected.push_back("finished 1 FAILED");
    }
    EXPECT_EQ(observer.events, expected);
  }
}

}  // namespace
}  // namespace vorn
