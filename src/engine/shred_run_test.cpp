// The shred run on real temporary folders: expansion order, refused and missing
// targets, progress, cancellation, TRIM and the summary's counts.
#include "engine/shred_services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/item_processing.hpp"
#include "engine/shred_test_support.hpp"
#include "engine/trim_request.hpp"
#include "spool_fault.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

std::vector<std::string> paths_of(const ShredRunSummary& summary) {
  std::vector<std::string> paths;
  for (const ShredItemResult& item : summary.items) paths.push_back(item.path);
  return paths;
}

// The same run with its work list and results in memory and in spool files.
TEST(ShredRun, FolderContentsComeBeforeTheFolderItself) {
  for (const bool is_spooled : {false, true}) for (const bool beside : {false, true}) {
    SCOPED_TRACE(std::string(is_spooled ? "spooled" : "in memory") + (beside ? ", ends beside the next file" : ""));
    TempFolder folder;
    TempFolder spool;
    const fs::path root = folder.path() / "root";
    write_file(root / "a.txt", "a");
    write_file(root / "b.txt", "bb");
    write_file(root / "sub1/c.txt", "ccc");
    write_file(root / "sub1/deep/d.txt", "dddd");
    write_file(root / "sub2/e.txt", "eeeee");
    fs::create_directories(root / "sub2/empty");

    // Files of a folder in name order, then each sub-folder's contents and the
    // sub-folder itself, the target last.
    std::vector<std::string> expected;
    for (const char* relative : {"a.txt", "b.txt", "sub1/c.txt", "sub1/deep/d.txt", "sub1/deep", "sub1", "sub2/e.txt",
                                 "sub2/empty", "sub2"}) {
      expected.push_back((root / relative).string());
    }
    expected.push_back(root.string());

    FakeEnvironment environment;
    ShredServices services = environment.services();
    if (is_spooled) services.spool_folder = spool.path();
    services.removes_beside_next_item = beside;
    RecordedRun state;
    // A trailing slash names the same folder.
    const ShredRunSummary summary = run_shred(job_with("quick_zero", {root.string() + "/"}), state, services);
    EXPECT_EQ(paths_of(summary), expected);
    EXPECT_EQ(summary.items.is_spooled(), is_spooled);
    EXPECT_EQ(summary.items[3].size_bytes, 4u);
    EXPECT_EQ(summary.total_items, 10u);
    EXPECT_EQ(summary.successful_items, 10u);
    EXPECT_EQ(summary.failed_items, 0u);
    EXPECT_EQ(summary.total_bytes, 15u);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::is_empty(spool.path()));  // nothing named is left behind
  }
}

// The work list's file fails between collection and the overwrites: an entry that
// cannot be read back is never guessed at, its file stays as it was.
TEST(ShredRun, AWorkListEntryThatCannotBeReadBackIsLeftUntouched) {
  struct CutSpoolAtStart final : RunObserver {
    fs::path spool;
    std::size_t cut = 0;
    void run_started(const ShredRunSummary&, const CollectedItemList&) override { cut = cut_spool_files(spool); }
    void item_started(std::size_t, const CollectedItem&) override {}
    void item_finished(std::size_t, const ShredItemResult&) override {}
  };
  TempFolder folder;
  TempFolder spool;
  const fs::path root = folder.path() / "root";
  // Long names, so the work list leaves its write buffer for the file.
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) write_file(root / (std::string(200, 'n') + std::to_string(i)), "keep" + std::to_string(i));
  FakeEnvironment environment;
  ShredServices services = environment.services();
  services.spool_folder = spool.path();
  CutSpoolAtStart observer;
  observer.spool = spool.path();
  services.observer = &observer;
  RecordedRun state;
  const ShredRunSummary summary = run_shred(job_with("quick_zero", {root.string()}), state, services);
  EXPECT_GE(observer.cut, 1u);

  std::size_t unreadable = 0;
  for (const ShredItemResult& item : summary.items) {
    if (item.error && item.error->find("could not be read back from the job's work list") != std::string::npos) {
      EXPECT_EQ(item.status, "FAILED");
      ++unreadable;
    }
  }
  std::size_t kept = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(read_file(entry.path()), "keep" + name.substr(200)) << "changed, not left untouched";
    ++kept;
  }
  EXPECT_GT(unreadable, 0u);
  EXPECT_EQ(kept, unreadable);
  EXPECT_LT(kept, static_cast<std::size_t>(kFiles));  // the entries still buffered were done
}

TEST(ShredRun, MissingTargetsAreFailedItemsAndNoTargetsDescribeTheRoot) {
  TempFolder folder;
  write_file(folder / "real.txt", "x");
  FakeEnvironment environment;
  RecordedRun state;
  ShredRunSummary summary = run_shred(
      job_with("nist_clear", {folder / "missing.txt", folder / "real.txt", folder / "gone/deeper.txt"}), state,
      environment.services());
  EXPECT_EQ(summary.total_items, 3u);
  EXPECT_EQ(summary.failed_items, 2u);
  EXPECT_EQ(summary.items[0].error, kTargetNotFound);
  EXPECT_EQ(summary.items[2].error, kTargetNotFound);
  EXPECT_EQ(summary.items[1].status, "SUCCESS");
  EXPECT_EQ(environment.profile_requests.front(), folder / "missing.txt");

  FakeEnvironment empty_environment;
  summary = run_shred(job_with("nist_clear", {}), state, empty_environment.services());
  EXPECT_EQ(summary.total_items, 0u);
  EXPECT_EQ(summary.failed_items, 0u);
  EXPECT_EQ(empty_environment.profile_requests, std::vector<std::string>{"/"});
  EXPECT_EQ(summary.storage_type, "hdd");
  EXPECT_EQ(summary.filesystem, "EXT4");
  EXPECT_EQ(summary.mount_point, "/mnt/fake");
  EXPECT_EQ(summary.timestamp_started, "07 Mar 2026 14:05:09 UTC");
  EXPECT_DOUBLE_EQ(summary.duration_seconds, 0.001);  // the fake clock stands still
}

TEST(ShredRun, RefusedTargetIsOneUntouchedItem) {
  TempFolder folder;
  write_file(folder / "home/ann/doc.txt", "precious");
  write_file(folder / "home/ann/sub/more.txt", "more");
  write_file(folder / "home/note.txt", "note");
  RecordingFileSystem recorder;
  FakeEnvironment environment;
  environment.file_system = &recorder;
  environment.refused = {folder / "home/ann", folder / "home/note.txt", folder / "gone"};
  environment.refusal_text = "Cannot shred a user profile root";
  RecordedRun state;
  const ShredRunSummary summary = run_shred(
      job_with("dod_3pass", {folder / "home/ann", folder / "home/note.txt", folder / "gone"}), state,
      environment.services());
  ASSERT_EQ(summary.items.size(), 2u);
  EXPECT_EQ(summary.items[0].path, folder / "home/ann");
  EXPECT_EQ(summary.items[0].type, "directory");
  EXPECT_EQ(summary.items[0].size_bytes, 0u);
  EXPECT_EQ(summary.items[1].type, "file");
  EXPECT_EQ(summary.items[1].size_bytes, 4u);
  EXPECT_EQ(summary.total_bytes, 4u);
  for (const ShredItemResult& item : summary.items) {
    EXPECT_EQ(item.status, "FAILED");
    EXPECT_EQ(item.error, "Cannot shred a user profile root");
    EXPECT_EQ(item.passes_completed, 0u);
    EXPECT_FALSE(item.verification_passed);
    EXPECT_FALSE(item.pre_shred_hash.has_value());
  }
  EXPECT_EQ(read_file(folder / "home/ann/doc.txt"), "precious");
  EXPECT_EQ(read_file(folder / "home/note.txt"), "note");
  // Nothing below the refused folder was even listed or opened.
  EXPECT_TRUE(recorder.events.empty());
}

TEST(ShredRun, PublishesProgressBeforeEachItem) {
  TempFolder folder;
  write_file(folder / "t/report.docx", "r");
  write_file(folder / "t/x/y.txt", "y");
  struct Seen {
    std::string status;
    double percent;
    std::uint64_t index;
    std::uint64_t total;
  };
  std::vector<Seen> seen;
  RecordedRun state;
  FakeEnvironment environment;
  environment.on_check = [&](std::string_view path) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.total_items != 0) seen.push_back({state.status_text, state.progress_pct, state.current_idx, state.total_items});
    (void)path;
  };
  const ShredRunSummary summary = run_shred(job_with("quick_zero", {folder / "t"}), state, environment.services());
  ASSERT_EQ(summary.total_items, 4u);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].status, "Shredding: report.docx");
  EXPECT_DOUBLE_EQ(seen[0].percent, 25.0);
  EXPECT_EQ(seen[0].index, 1u);
  EXPECT_EQ(seen[1].status, "Shredding: y.txt");
  EXPECT_EQ(seen[2].status, "Shredding: x");
  EXPECT_EQ(seen[3].status, "Shredding: t");
  EXPECT_DOUBLE_EQ(seen[3].percent, 100.0);
  EXPECT_EQ(seen[3].index, 4u);
  EXPECT_EQ(seen[3].total, 4u);
}

// The bytes of the passes move the progress within a file; a file that fails still
// brings it to its planned share, so done meets total at the end.
TEST(ShredRun, PublishesOverwriteBytesAsTheyAreWritten) {
  TempFolder folder;
  write_file(folder / "t/big.bin", marked_content(3 << 20));
  write_file(folder / "t/small.txt", marked_content(1000));
  write_file(folder / "t/stuck.txt", marked_content(5000));
  RecordingFileSystem recorder;
  recorder.on_open = [&](const std::string& path, platform::OpenMode mode) -> std::optional<Status> {
    if (path.ends_with("stuck.txt") && mode != platform::OpenMode::kRead) return Status::io_error("Read-only file system");
    return std::nullopt;
  };
  RecordedRun state;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // (done, total) at each write
  recorder.on_write = [&](int, std::uint64_t) -> std::optional<Status> {
    std::lock_guard<std::mutex> hold(state.lock);
    seen.emplace_back(state.work_bytes_done, state.work_bytes_total);
    return std::nullopt;
  };
  FakeEnvironment environment;
  environment.file_system = &recorder;
  const ShredRunSummary summary = run_shred(job_with("dod_3pass", {folder / "t"}), state, environment.services());
  EXPECT_EQ(summary.failed_items, 2u);  // stuck.txt and the folder holding it
  const std::uint64_t total = ((3u << 20) + 4096 + 8192) * 3;
  ASSERT_EQ(seen.size(), 3u * 3 + 3);  // three 1 MiB chunks a pass, one chunk a pass for small.txt
  EXPECT_EQ(seen.front(), std::make_pair(std::uint64_t{0}, total));
  EXPECT_EQ(seen[4].first, std::uint64_t{4} << 20) << "the second pass, one chunk in";
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
  std::lock_guard<std::mutex> hold(state.lock);
  EXPECT_EQ(state.work_bytes_done, total);
  EXPECT_EQ(state.work_bytes_total, total);
}

TEST(ShredRun, CancelDuringOverwriteStopsTheFileAndSkipsTheRest) {
  TempFolder folder;
  const std::string first = folder / "t/1_big.bin";
  write_file(folder / "t/0_small.txt", "small");
  const std::string big_content = marked_content(3 << 20);
  write_file(first, big_content);
  write_file(folder / "t/sub/later.txt", "later");

  RecordedRun state;
  RecordingFileSystem recorder;
  // The operator cancels while the big file's first chunk is written.
  recorder.on_write = [&](int, std::uint64_t) -> std::optional<Status> {
    if (recorder.events.back().find(" 1048576") != std::string::npos) state.cancel.store(true);
    return std::nullopt;
  };
  FakeEnvironment environment;
  environment.file_system = &recorder;
  const ShredRunSummary summary = run_shred(job_with("dod_3pass", {folder / "t"}), state, environment.services());

  EXPECT_TRUE(summary.was_cancelled);
  EXPECT_EQ(summary.total_items, summary.items.size());
  EXPECT_EQ(summary.successful_items + summary.failed_items, summary.total_items);
  ASSERT_EQ(summary.items.size(), 5u);
  std::size_t cancelled_at = summary.items.size();
  for (std::size_t i = 0; i < summary.items.size(); ++i) {
    const ShredItemResult& item = summary.items[i];
    if (item.path == first) {
      cancelled_at = i;
      EXPECT_EQ(item.status, "FAILED");
      EXPECT_EQ(item.error, kCancelledDuringOverwrite);
      EXPECT_EQ(item.passes_completed, 0u);
      EXPECT_FALSE(item.verification_passed);
    } else if (i < cancelled_at) {
      EXPECT_EQ(item.status, "SUCCESS") << item.path;
    } else {
      EXPECT_EQ(item.status, "FAILED") << item.path;
      EXPECT_EQ(item.error, kSkippedByCancel) << item.path;
      EXPECT_EQ(item.passes_completed, 0u);
    }
  }
  ASSERT_LT(cancelled_at, summary.items.size());
  // At least the sub-folder's file, the sub-folder and the target folder were skipped.
  EXPECT_GE(summary.items.size() - cancelled_at - 1, 3u);
  EXPECT_EQ(read_file(folder / "t/sub/later.txt"), "later");
  EXPECT_TRUE(fs::exists(folder / "t/sub"));
  // Partly overwritten: the first chunk is zeros, the rest still the old content.
  const std::string left = read_file(first);
  ASSERT_EQ(left.size(), big_content.size());
  EXPECT_EQ(left.substr(0, 1 << 20), std::string(1 << 20, '\0'));
  EXPECT_EQ(left.substr(2 << 20), big_content.substr(2 << 20));
}

TEST(ShredRun, CancelBeforeTheRunTouchesNothing) {
  TempFolder folder;
  write_file(folder / "a.txt", "a");
  RecordedRun state;
  state.cancel.store(true);
  FakeEnvironment environment;
  const ShredRunSummary summary = run_shred(job_with("nist_clear", {folder / "a.txt"}), state, environment.services());
  ASSERT_EQ(summary.items.size(), 1u);
  EXPECT_EQ(summary.items[0].error, kSkippedByCancel);
  EXPECT_EQ(summary.items[0].size_bytes, 1u);
  EXPECT_TRUE(summary.was_cancelled);
  EXPECT_EQ(read_file(folder / "a.txt"), "a");
  std::lock_guard<std::mutex> hold(state.lock);
  EXPECT_EQ(state.status_text, "Ready");
}

TEST(ShredRun, TrimRequestedOncePerSolidStateVolumeWhenSomethingSucceeded) {
  struct Case {
    const char* name;
    bool issue_trim;
    bool is_ssd;
    bool is_nvme;
    bool all_fail;
    std::size_t expected_calls;
  };
  const std::vector<Case> cases = {
      {"ssd", true, true, false, false, 1},
      {"nvme", true, false, true, false, 1},
      {"rotating", true, false, false, false, 0},
      {"option off", false, true, false, false, 0},
      {"every item failed", true, true, false, true, 0},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    write_file(folder / "t/a.txt", "a");
    write_file(folder / "t/b.txt", "b");
    FakeEnvironment environment;
    environment.profile.is_ssd = c.is_ssd;
    environment.profile.is_nvme = c.is_nvme;
    environment.profile.mount_point = "/mnt/ssd";
    if (c.all_fail) environment.refused = {folder / "t/a.txt", folder / "t/b.txt", folder / "t"};
    ShredJobParams params = job_with("quick_zero", {folder / "t/a.txt", folder / "t/b.txt"});
    params.issue_trim = c.issue_trim;
    RecordedRun state;
    run_shred(params, state, environment.services());
    ASSERT_EQ(environment.trim_calls.size(), c.expected_calls) << c.name;
    if (c.expected_calls == 1) {
      EXPECT_EQ(environment.trim_calls[0], TrimVolumeSet{"/mnt/ssd"}) << c.name;
    }
  }
}

// The journal keeps the names the run removed: erased once per file system, through a
// folder that holds a target, whenever the job scrambled names and touched an item.
TEST(ShredRun, JournalErasedOncePerFileSystemWhenNamesWereScrambled) {
  struct Case {
    const char* name;
    bool obfuscate;
    bool all_refused;
    std::size_t expected_erasures;
  };
  const std::vector<Case> cases = {
      {"two targets, two anchor folders, one file system", true, false, 1},
      {"names kept", false, false, 0},
      {"nothing touched", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    write_file(folder / "t/a.txt", "a");
    write_file(folder / "u/b.txt", "b");
    FakeEnvironment environment;
    if (c.all_refused) environment.refused = {folder / "t/a.txt", folder / "u/b.txt"};
    ShredJobParams params = job_with("quick_zero", {folder / "t/a.txt", folder / "u/b.txt"});
    params.obfuscate = c.obfuscate;
    RecordedRun state;
    run_shred(params, state, environment.services());
    ASSERT_EQ(environment.journal_erasures.size(), c.expected_erasures);
    if (c.expected_erasures == 1) {
      const auto anchor = platform::system_file_system().followed_metadata(folder / "t");
      ASSERT_TRUE(anchor.is_ok());
      EXPECT_EQ(environment.journal_erasures[0], anchor.value().identity);
      EXPECT_TRUE(fs::exists(folder / "t"));
    }
  }
}

// What the observer was told of each finished item, with the file events seen by then.
struct FinishedSeen final : RunObserver {
  RecordingFileSystem* recorder = nullptr;
  std::vector<std::pair<ShredItemResult, std::size_t>> finished;  // result, events so far
  void run_started(const ShredRunSummary&, const CollectedItemList&) override {}
  void item_started(std::size_t, const CollectedItem&) override {}
  void item_finished(std::size_t, const ShredItemResult& result) override {
    finished.emplace_back(result, recorder->events.size());
  }
};

// A removal is durable only once its folder is flushed: no item may be reported done
// before that flush, and one flush serves every file of a folder.
TEST(ShredRun, AnItemIsReportedOnlyAfterTheFlushOfTheFolderItWasRemovedFrom) {
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "each file's end beside the next file" : "one step after another");
    TempFolder folder;
    const fs::path root = folder.path() / "t";
    for (const char* relative : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt"}) write_file(root / relative, "content");
    RecordingFileSystem recorder;
    FinishedSeen observer;
    observer.recorder = &recorder;
    ShredJobParams params = job_with("nist_clear", {root.string()});
    params.obfuscate = false;  // the removed names are then the items' own
    const ShredRunSummary summary = run_shred_through(recorder, params, beside, &observer);
    ASSERT_EQ(summary.successful_items, 6u);
    ASSERT_EQ(observer.finished.size(), 6u);
    for (const auto& [result, seen] : observer.finished) {
      SCOPED_TRACE(result.path);
      const std::string parent = fs::path(result.path).parent_path().string();
      const std::string removal = (result.type == "directory" ? "rmdir " : "remove ") + result.path;
      const auto begin = recorder.events.begin();
      const auto removed = std::find(begin, begin + static_cast<std::ptrdiff_t>(seen), removal);
      ASSERT_NE(removed, begin + static_cast<std::ptrdiff_t>(seen)) << "reported before its removal";
      EXPECT_NE(std::find(removed, begin + static_cast<std::ptrdiff_t>(seen), "sync folder " + parent),
                begin + static_cast<std::ptrdiff_t>(seen))
          << "reported before its folder was flushed";
    }
    // The two files of each folder share one flush; then each folder's own removal
    // from its parent is flushed.
    EXPECT_EQ(recorder.events_starting("sync folder ").size(), 4u);
    EXPECT_EQ(recorder.events_starting("sync folder " + (root / "sub").string()).size(), 1u);
  }
}

TEST(ShredRun, AFolderThatCannotBeFlushedFailsTheItemsRemovedFromIt) {
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "each file's end beside the next file" : "one step after another");
    TempFolder folder;
    const fs::path root = folder.path() / "t";
    for (const char* relative : {"a.txt", "sub/c.txt", "sub/d.txt"}) write_file(root / relative, "content");
    RecordingFileSystem recorder;
    recorder.on_folder_flush = [&](const std::string& path) -> std::optional<Status> {
      if (path == (root / "sub").string()) return Status::io_error("Input/output error");
      return std::nullopt;
    };
    const ShredRunSummary summary = run_shred_through(recorder, job_with("nist_clear", {root.string()}), beside);
    std::map<std::string, ShredItemResult> by_path;
    for (const ShredItemResult& item : summary.items) by_path[item.path] = item;
    EXPECT_EQ(by_path[(root / "a.txt").string()].status, "SUCCESS");
    for (const char* name : {"sub/c.txt", "sub/d.txt"}) {
      SCOPED_TRACE(name);
      const ShredItemResult& item = by_path[(root / name).string()];
      EXPECT_EQ(item.status, "FAILED");
      ASSERT_TRUE(item.error.has_value());
      EXPECT_NE(item.error->find("could not be flushed"), std::string::npos) << *item.error;
      EXPECT_NE(item.error->find("Input/output error"), std::string::npos) << *item.error;
      EXPECT_EQ(item.passes_completed, 1u);
    }
    EXPECT_FALSE(fs::exists(root / "sub/c.txt"));
    EXPECT_EQ(summary.failed_items, 2u);
  }
}

// The last pass's flush runs in the file's end, which may run beside the next files'
// passes and beside another file's end: a flush that fails there still fails that
// file alone, which keeps its name and its content, and no other file waits on it.
TEST(ShredRun, ALastFlushThatFailsBesideTheNextFilesFailsThatFileAlone) {
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "each file's end beside the next file" : "one step after another");
    TempFolder folder;
    const fs::path root = folder.path() / "t";
    const std::string content(5000, 'x');
    for (int i = 0; i < 12; ++i) write_file(root / ("f" + std::to_string(i) + ".bin"), content);
    const std::string failing = (root / "f7.bin").string();
    RecordingFileSystem recorder;
    recorder.on_file_flush = [&](const std::string& path) -> std::optional<Status> {
      // By name: the engine's paths and the system's separators differ on Windows.
      if (fs::path(path).filename() == "f7.bin") return Status::io_error("Input/output error");
      return std::nullopt;
    };
    const std::vector<std::string> targets = {failing, (root / "f0.bin").string(), (root / "f1.bin").string(),
                                              (root / "f2.bin").string(), (root / "f3.bin").string()};
    const ShredRunSummary summary = run_shred_through(recorder, job_with("nist_clear", targets), beside);
    ASSERT_EQ(summary.items.size(), 5u);
    EXPECT_EQ(summary.items[0].status, "FAILED");
    EXPECT_EQ(summary.items[0].error, "Flush failed: after pass 1 of 1 (8192 bytes written): Input/output error");
    EXPECT_EQ(summary.items[0].passes_completed, 0u);
    EXPECT_FALSE(summary.items[0].verification_passed);
    ASSERT_TRUE(fs::exists(failing));
    EXPECT_EQ(fs::file_size(failing), 8192u);  // written over, never truncated or renamed
    for (std::size_t i = 1; i < summary.items.size(); ++i) {
      SCOPED_TRACE(summary.items[i].path);
      EXPECT_EQ(summary.items[i].status, "SUCCESS") << summary.items[i].error.value_or("");
      EXPECT_EQ(summary.items[i].passes_completed, 1u);
      EXPECT_FALSE(fs::exists(summary.items[i].path));
    }
    EXPECT_EQ(summary.failed_items, 1u);
  }
}

TEST(TrimRequest, RunsFstrimOrDefragOncePerMountPoint) {
  std::vector<std::vector<std::string>> runs;
  issue_trim_requests({"/", "/mnt/data", "C:\\", "e:\\", "D:", "Z:/", "C:\\Mounts\\ssd\\", "\\\\server\\share\\",
                       "1:\\", "", ":"},
                      [&](const std::string& program, const std::vector<std::string>& args) {
                        std::vector<std::string> line{program};
                        line.insert(line.end(), args.begin(), args.end());
                        runs.push_back(line);
                      });
  // In the set's order.
  const std::vector<std::vector<std::string>> expected = {{"fstrim", "/"},         {"fstrim", "/mnt/data"},
                                                          {"defrag", "C:", "/L"}, {"defrag", "D:", "/L"},
                                                          {"defrag", "Z:", "/L"}, {"defrag", "e:", "/L"}};
  EXPECT_EQ(runs, expected);
}

}  // namespace
}  // namespace vorn
