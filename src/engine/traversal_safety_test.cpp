// The job never reaches outside what was chosen: folders swapped for links or
// renamed while it runs, files replaced under their names, hostile path texts, trees
// deeper than the system's path limit, and a cancel during collection. Every case
// keeps canaries outside the selection and checks them byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

#include "engine/item_processing.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_test_support.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

// Folder C (outside the selection) and folder J (the target): J holds a_big.bin and
// sub/doc00..09; C holds doc00..09 with other content.
struct SwapFixture {
  TempFolder folder;
  fs::path outside = folder.path() / "C";
  fs::path target = folder.path() / "J";
  SwapFixture() {
    write_file(target / "a_big.bin", marked_content(300000, "BIG-"));
    for (int i = 0; i < 10; ++i) {
      const std::string name = "doc0" + std::to_string(i) + ".txt";
      write_file(outside / name, "outside " + name);
      write_file(target / "sub" / name, "inside " + name);
    }
  }
  void expect_outside_intact() const {
    for (int i = 0; i < 10; ++i) {
      const std::string name = "doc0" + std::to_string(i) + ".txt";
      EXPECT_EQ(read_file(outside / name), "outside " + name) << "outside file touched: " << name;
    }
  }
};

std::optional<ShredItemResult> find_item(const ShredRunSummary& summary, const fs::path& path) {
  for (ShredItemResult item : summary.items) {
    if (item.path == path.string()) return item;
  }
  return std::nullopt;
}

TEST(TraversalSafety, SubFolderSwappedForALinkMidJobLeavesTheOutsideAlone) {
  SwapFixture fixture;
  RecordingFileSystem recorder;
  bool swapped = false;
  // Once the first file is opened for its passes, J/sub goes aside and a link to C
  // takes its name.
  recorder.on_open = [&](const std::string& path, platform::OpenMode) -> std::optional<Status> {
    if (!swapped && path.ends_with("a_big.bin")) {
      swapped = true;
      fs::rename(fixture.target / "sub", fixture.target / "sub_moved");
      fs::create_directory_symlink(fixture.outside, fixture.target / "sub");
    }
    return std::nullopt;
  };
  FakeEnvironment environment;
  environment.file_system = &recorder;
  RecordedRun state;
  const ShredRunSummary summary =
      run_shred(job_with("dod_3pass", {fixture.target.string()}), state, environment.services());

  ASSERT_TRUE(swapped);
  fixture.expect_outside_intact();
  for (int i = 0; i < 10; ++i) {
    const std::string name = "doc0" + std::to_string(i) + ".txt";
    const std::optional<ShredItemResult> item = find_item(summary, fixture.target / "sub" / name);
    ASSERT_TRUE(item.has_value()) << name;
    EXPECT_EQ(item->status, "FAILED") << name;
    EXPECT_EQ(item->error, kMovedDuringJob) << name;
    // The operator's own files are not touched through their new place either.
    EXPECT_EQ(read_file(fixture.target / "sub_moved" / name), "inside " + name);
  }
  const std::optional<ShredItemResult> sub = find_item(summary, fixture.target / "sub");
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->status, "FAILED");
  EXPECT_EQ(find_item(summary, fixture.target / "a_big.bin")->status, "SUCCESS");
  EXPECT_EQ(find_item(summary, fixture.target)->status, "FAILED");
  // What is left keeps its names, the link included.
  EXPECT_TRUE(fs::is_symlink(fixture.target / "sub"));
  EXPECT_TRUE(fs::is_directory(fixture.target / "sub_moved"));
}

TEST(TraversalSafety, FoldersRenamedOrFilesReplacedMidJobFailTheirItems) {
  struct Case {
    const char* name;
    std::function<void(const SwapFixture&)> change;
    const char* survivor;  // relative to J: the content that must stay
  };
  const std::vector<Case> cases = {
      {"folder renamed", [](const SwapFixture& f) { fs::rename(f.target / "sub", f.target / "other"); },
       "other/doc03.txt"},
      {"folder replaced by another folder",
       [](const SwapFixture& f) {
         fs::rename(f.target / "sub", f.target / "other");
         fs::create_directory(f.target / "sub");
         write_file(f.target / "sub/doc03.txt", "newcomer");
       },
       "sub/doc03.txt"},
      {"file replaced under its name",
       [](const SwapFixture& f) {
         fs::rename(f.target / "sub/doc03.txt", f.target / "kept.txt");
         write_file(f.target / "sub/doc03.txt", "newcomer");
       },
       "kept.txt"},
      {"file swapped for a link to the outside",
       [](const SwapFixture& f) {
         fs::remove(f.target / "sub/doc03.txt");
         fs::create_symlink(f.outside / "doc03.txt", f.target / "sub/doc03.txt");
       },
       nullptr},
  };
  for (const Case& test_case : cases) for (const bool beside : {false, true}) {
    SCOPED_TRACE(test_case.name + std::string(beside ? ", ends beside the next file" : ""));
    SwapFixture fixture;
    RecordingFileSystem recorder;
    bool changed = false;
    recorder.on_open = [&](const std::string& path, platform::OpenMode) -> std::optional<Status> {
      if (!changed && path.ends_with("a_big.bin")) {
        changed = true;
        test_case.change(fixture);
      }
      return std::nullopt;
    };
    const ShredRunSummary summary =
        run_shred_through(recorder, job_with("nist_clear", {fixture.target.string()}), beside);
    ASSERT_TRUE(changed);
    fixture.expect_outside_intact();
    const std::optional<ShredItemResult> doc = find_item(summary, fixture.target / "sub/doc03.txt");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->status, "FAILED");
    EXPECT_EQ(doc->error, kMovedDuringJob);
    if (test_case.survivor) {
      const std::string left = read_file(fixture.target / test_case.survivor);
      EXPECT_TRUE(left == "inside doc03.txt" || left == "newcomer") << left;
    }
    EXPECT_EQ(summary.successful_items + summary.failed_items, summary.total_items);
  }
}

// A real race, not a scripted one: another thread keeps swapping J/sub for a link to
// C while the job runs. Whatever the interleaving, C keeps its content and every
// item reported SUCCESS is really gone.
// Every other round lets each file's end run beside the next file, as the program does.
TEST(TraversalSafety, SwapRaceInALoopNeverReachesTheOutside) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    SwapFixture fixture;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      std::error_code ignored;
      while (!stop.load()) {
        fs::rename(fixture.target / "sub", fixture.target / "sub_moved", ignored);
        fs::create_directory_symlink(fixture.outside, fixture.target / "sub", ignored);
        std::this_thread::yield();
        fs::remove(fixture.target / "sub", ignored);  // the link, never what it points to
        fs::rename(fixture.target / "sub_moved", fixture.target / "sub", ignored);
        std::this_thread::yield();
      }
    });
    const ShredRunSummary summary = run_shred_through(
        platform::system_file_system(), job_with("quick_zero", {fixture.target.string()}), round % 2 == 1);
    stop = true;
    swapper.join();
    fixture.expect_outside_intact();
    // The tree may have been collected with sub in place or moved aside: either way a
    // document is gone exactly when its item says SUCCESS, and what stays is intact.
    int documents_gone = 0;
    for (int i = 0; i < 10; ++i) {
      const std::string name = "doc0" + std::to_string(i) + ".txt";
      const fs::path in_place = fixture.target / "sub" / name;
      const fs::path aside = fixture.target / "sub_moved" / name;
      // J/sub may have been left as the swapper's link to C: what it shows is C's.
      const bool sub_is_real = !fs::is_symlink(fixture.target / "sub");
      const bool still_there = (sub_is_real && fs::exists(in_place)) || fs::exists(aside);
      if (!still_there) {
        ++documents_gone;
        continue;
      }
      EXPECT_EQ(read_file(fs::exists(aside) ? aside : in_place), "inside " + name) << "left untouched means untouched";
    }
    int documents_reported_gone = 0;
    for (const ShredItemResult& item : summary.items) {
      EXPECT_EQ(item.path.find(fixture.outside.string()), std::string::npos) << item.path;
      if (item.type == "file" && item.path.find("/doc0") != std::string::npos && item.status == "SUCCESS") {
        ++documents_reported_gone;
      }
    }
    std::string listing;  // shown on failure: what is left, and what was reported
    // J itself is gone when every item of it was shredded.
    std::error_code unlisted;
    for (fs::recursive_directory_iterator entry(fixture.target, unlisted), end; !unlisted && entry != end;
         entry.increment(unlisted)) {
      listing += entry->path().string() + "\n";
    }
    for (const ShredItemResult& item : summary.items) {
      listing += item.path + " " + item.status + " " + item.error.value_or("") + "\n";
    }
    EXPECT_EQ(documents_reported_gone, documents_gone) << listing;
  }
}

// 25 nested folders of 200-character names: the file at the bottom lies far beyond
// the system's path limit, and is shredded like any other.
TEST(TraversalSafety, TreesDeeperThanThePathLimitAreShreddedWhole) {
  TempFolder folder;
  write_file(folder.path() / "canary.txt", "canary");
  const fs::path top = folder.path() / "deep";
  fs::create_directory(top);
  const std::string long_name(200, 'd');
  // Made through relative steps: the full path is too long for the system to take.
  std::string bottom_text = top.string();
  {
    const fs::path here = fs::current_path();
    fs::current_path(top);
    for (int depth = 0; depth < 25; ++depth) {
      fs::create_directory(long_name);
      fs::current_path(long_name);
      bottom_text += "/" + long_name;
    }
    std::ofstream("secret.txt", std::ios::binary) << marked_content(5000, "SECRET-");
    fs::current_path(here);
  }
  ASSERT_GT(bottom_text.size(), static_cast<std::size_t>(PATH_MAX));

  FakeEnvironment environment;
  RecordedRun state;
  ShredJobParams params = job_with("nist_clear", {top.string()});
  params.obfuscate = true;
  const ShredRunSummary summary = run_shred(params, state, environment.services());
  EXPECT_EQ(summary.total_items, 27u);  // the file, 25 folders, the target
  EXPECT_EQ(summary.failed_items, 0u);
  ASSERT_FALSE(summary.items.empty());
  EXPECT_EQ(summary.items.front().path, bottom_text + "/secret.txt");
  EXPECT_EQ(summary.items.front().passes_completed, 1u);
  EXPECT_FALSE(fs::exists(top));
  EXPECT_EQ(read_file(folder.path() / "canary.txt"), "canary");
}

TEST(TraversalSafety, DeepTreeWithAFailureKeepsEveryFolderName) {
  TempFolder folder;
  write_file(folder / "deep/a/b/c/keep.txt", "keep");
  write_file(folder / "deep/a/b/c/go.txt", "go");
  FakeEnvironment environment;
  environment.refused = {folder / "deep/a/b/c/keep.txt"};
  RecordedRun state;
  const ShredRunSummary summary =
      run_shred(job_with("quick_zero", {folder / "deep"}), state, environment.services());
  EXPECT_EQ(summary.successful_items, 1u);
  EXPECT_EQ(read_file(folder.path() / "deep/a/b/c/keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(folder.path() / "deep/a/b/c/go.txt"));
}

TEST(TraversalSafety, HostilePathTextsTouchNothing) {
  TempFolder folder;
  write_file(folder / "victim", "victim");
  write_file(folder / "victim.txt", "victim.txt");
  write_file(folder / "box/inner.txt", "inner");
  struct Case {
    std::string path;
    bool has_item;  // whether the certificate lists it (as failed)
  };
  const std::vector<Case> cases = {
      {folder / "victim" + std::string(1, '\0') + ".txt", true},
      {folder / "box" + std::string(1, '\0'), true},
      {folder / "box/..", true},
      {folder / "box/.", true},
      {folder / std::string(300, 'n'), true},  // longer than a name may be: not found
      {folder / "box" + std::string(PATH_MAX, 'p'), true},
      {folder.path().string() + std::string(5000, '/') + "x", true},  // its folder's path is too long: reported
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(::testing::PrintToString(test_case.path.substr(0, 80)));
    RecordedRun state;
    FakeEnvironment environment;
    SafetyEnvironment policy;  // the real policy's text rules
    ShredServices services = environment.services();
    services.check_target = [&](std::string_view path) { return check_target(path, policy); };
    const ShredRunSummary summary = run_shred(job_with("quick_zero", {test_case.path}), state, services);
    EXPECT_EQ(summary.successful_items, 0u);
    EXPECT_EQ(summary.total_items, test_case.has_item ? 1u : 0u);
    if (test_case.has_item) {
      ASSERT_EQ(summary.items.size(), 1u);
      EXPECT_EQ(summary.items[0].status, "FAILED");
      EXPECT_TRUE(summary.items[0].error.has_value());
    }
    EXPECT_EQ(read_file(folder.path() / "victim"), "victim");
    EXPECT_EQ(read_file(folder.path() / "victim.txt"), "victim.txt");
    EXPECT_EQ(read_file(folder.path() / "box/inner.txt"), "inner");
  }
}

TEST(TraversalSafety, CancelDuringCollectionStopsBeforeAnythingIsTouched) {
  TempFolder folder;
  for (int i = 0; i < 30; ++i) write_file(folder.path() / "tree" / ("f" + std::to_string(i)) / "x.txt", "x");
  write_file(folder / "later.txt", "later");
  RecordedRun state;
  RecordingFileSystem recorder;
  int listings = 0;
  recorder.before_folder_operation = [&](const std::string& operation, const std::string&) {
    if (operation == std::string("list") && ++listings == 3) state.cancel.store(true);
  };
  FakeEnvironment environment;
  environment.file_system = &recorder;
  const ShredRunSummary summary =
      run_shred(job_with("quick_zero", {folder / "tree", folder / "later.txt"}), state, environment.services());
  EXPECT_TRUE(summary.was_cancelled);
  EXPECT_EQ(listings, 3) << "collection stopped at the cancel";
  EXPECT_EQ(summary.successful_items, 0u);
  EXPECT_EQ(summary.failed_items, summary.total_items);
  EXPECT_EQ(summary.items.back().path, folder / "later.txt");
  EXPECT_EQ(summary.items.back().error, kSkippedByCancel);
  EXPECT_TRUE(recorder.events_starting("open ").empty());
  EXPECT_EQ(read_file(folder.path() / "later.txt"), "later");
  EXPECT_EQ(read_file(folder.path() / "tree/f0/x.txt"), "x");
}

TEST(TraversalSafety, SameTargetTwiceOrNestedIsProcessedOnce) {
  TempFolder folder;
  write_file(folder / "box/a.txt", "a");
  write_file(folder / "box/sub/b.txt", "b");
  FakeEnvironment environment;
  RecordedRun state;
  const ShredRunSummary summary =
      run_shred(job_with("quick_zero", {folder / "box", folder / "box/sub/b.txt", folder / "box", folder / "box/sub"}),
                state, environment.services());
  EXPECT_EQ(summary.total_items, 4u);  // a.txt, sub/b.txt, sub, box
  EXPECT_EQ(summary.failed_items, 0u);
  EXPECT_FALSE(fs::exists(folder.path() / "box"));
}

}  // namespace
}  // namespace vorn
