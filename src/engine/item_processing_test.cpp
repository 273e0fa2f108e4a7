// Item overwrite and deletion on real temporary folders: every outcome row, the
// shared-link and symbolic-link rules, and the bytes the passes leave on disk.
#include "engine/item_processing.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "engine/overwrite_pass.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_test_support.hpp"
#include "platform/child_process.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

// Each call starts a fresh RecordedRun, while the environment stays with the caller, so a test can
// still look at what it recorded, such as trim_calls, once the summary is back.
ShredRunSummary run(FakeEnvironment& environment, const ShredJobParams& params) {
  RecordedRun state;
  return run_shred(params, state, environment.services());
}

// The pre-shred hash as coreutils computes it.
std::string sha256sum_of(const std::string& path) {
  // The program prints the 64 hexadecimal digits first and the path after them, so the first 64
  // characters are the digest. If it can't be run, the text returned instead can't equal a digest,
  // and the comparison fails with a readable reason.
  auto outcome = platform::run_program("sha256sum", {path}, std::chrono::seconds(10));
  if (!outcome.is_ok()) return "sha256sum did not run";
  return outcome.value().standard_output.substr(0, 64);
}

// Carries just the system's part of the message. The engine puts its own step in front, as in
// "Failed to unlink hardlink: Operation not permitted".
Status os_failure(const char* text) { return Status::io_error(text); }

TEST(ItemProcessing, FileIsHashedOverwrittenRenamedAndDeleted) {
  TempFolder folder;
  const std::string path = folder / "report.docx";
  write_file(path, marked_content(300000));
  const std::string expected_hash = sha256sum_of(path);

  RecordingFileSystem recorder;
  FakeEnvironment environment;
  environment.file_system = &recorder;
  const ShredRunSummary summary = run(environment, job_with("dod_3pass", {path}));

  ASSERT_EQ(summary.items.size(), 1u);
  const ShredItemResult& item = summary.items[0];
  EXPECT_EQ(item.status, "SUCCESS");
  EXPECT_EQ(item.type, "file");
  EXPECT_FALSE(item.error.has_value());
  EXPECT_EQ(item.passes_completed, 3u);
  EXPECT_TRUE(item.verification_passed);
  EXPECT_EQ(item.size_bytes, 300000u);
  EXPECT_EQ(item.pre_shred_hash, expected_hash);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(folder.path()));

  // Three passes over 300,000 bytes rounded up to 303,104, each flushed; then the folder's
  // blocks written out once the run ends.
  EXPECT_EQ(recorder.events_starting("write ").size(), 4u);
  EXPECT_EQ(recorder.events_starting("write out " + folder.path().string()).size(), 1u);
  EXPECT_EQ(recorder.events_starting("write 0 303104").size(), 3u);
  EXPECT_EQ(recorder.events_starting("flush").size(), 3u);
  // Renamed three times within its folder to _vs_ + 16, 12, 8 characters, then deleted.
  const auto renames = recorder.events_starting("rename ");
  ASSERT_EQ(renames.size(), 3u);
  const std::string base = folder.path().string() + "/";
  std::string current = path;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t length = std::vector<std::size_t>{16, 12, 8}[i];
    const std::regex expected(std::regex_replace(base, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "_vs_[A-Za-z0-9]{" +
                              std::to_string(length) + "}");
    const std::string to = renames[i].substr(renames[i].rfind(' ') + 1);
    EXPECT_EQ(renames[i], "rename " + current + " " + to);
    EXPECT_TRUE(std::regex_match(to, expected)) << to;
    current = to;
  }
  EXPECT_EQ(recorder.events_starting("remove ").back(), "remove " + current);
}

TEST(ItemProcessing, WithoutObfuscationDeletesUnderItsOwnName) {
  TempFolder folder;
  const std::string path = folder / "plain.txt";
  write_file(path, "abc");
  RecordingFileSystem recorder;
  FakeEnvironment environment;
  environment.file_system = &recorder;
  ShredJobParams params = job_with("quick_zero", {path});
  params.obfuscate = false;
  EXPECT_EQ(run(environment, params).items.at(0).status, "SUCCESS");
  EXPECT_TRUE(recorder.events_starting("rename ").empty());
  // Comparing the whole list, not just its last entry, also shows that there was exactly one
  // removal.
  EXPECT_EQ(recorder.events_starting("remove "), std::vector<std::string>{"remove " + path});
}

TEST(ItemProcessing, EmptyFileIsNeverOpenedForWriting) {
  TempFolder folder;
  const std::string path = folder / "empty.bin";
  write_file(path, "");
  for (const bool wipe_slack : {false, true}) {
    write_file(path, "");
    RecordingFileSystem recorder;
    FakeEnvironment environment;
    environment.file_system = &recorder;
    ShredJobParams params = job_with("dod_7pass", {path});
    params.wipe_slack = wipe_slack;
    const ShredItemResult item = run(environment, params).items.at(0);
    EXPECT_EQ(item.status, "SUCCESS");
    EXPECT_EQ(item.passes_completed, 7u);
    EXPECT_EQ(item.pre_shred_hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(recorder.events_starting("open rw").empty());
    EXPECT_TRUE(recorder.events_starting("write 0").empty());
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST(ItemProcessing, SharedLinkLosesOnlyThisName) {
  TempFolder folder;
  const std::string outside = folder / "keep/original.txt";
  const std::string content = marked_content(9000);
  write_file(outside, content);
  const std::string inside = folder / "target/alias.txt";
  fs::create_directories(folder / "target");
  fs::create_hard_link(outside, inside);

  FakeEnvironment environment;
  const ShredItemResult item = run(environment, job_with("dod_3pass", {inside})).items.at(0);
  // Its content stays under the other name on purpose: not sanitized, and said so.
  EXPECT_EQ(item.status, "FAILED");
  EXPECT_EQ(item.error, hardlink_kept_note(1));
  EXPECT_EQ(item.passes_completed, 0u);
  EXPECT_FALSE(item.verification_passed);
  EXPECT_EQ(item.pre_shred_hash, sha256sum_of(outside));
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_EQ(read_file(outside), content);
}

TEST(ItemProcessing, BothNamesOfAHardLinkCollected) {
  TempFolder folder;
  write_file(folder / "t/a.txt", marked_content(7000));
  fs::create_hard_link(folder / "t/a.txt", folder / "t/b.txt");
  FakeEnvironment environment;
  const ShredRunSummary summary = run(environment, job_with("nist_clear", {folder / "t"}));
  ASSERT_EQ(summary.items.size(), 3u);
  // Whichever name comes first is unlinked; the second is then the only name.
  EXPECT_EQ(summary.items[0].error, hardlink_kept_note(1));
  EXPECT_EQ(summary.items[0].passes_completed, 0u);
  EXPECT_EQ(summary.items[1].status, "SUCCESS");
  EXPECT_FALSE(summary.items[1].error.has_value());
  EXPECT_EQ(summary.items[1].passes_completed, 1u);
  EXPECT_EQ(summary.items[2].type, "directory");
  EXPECT_EQ(summary.items[2].status, "SUCCESS");
  EXPECT_FALSE(fs::exists(folder / "t"));
}

TEST(ItemProcessing, SharedLinkThatCannotBeUnlinked) {
  TempFolder folder;
  write_file(folder / "a.txt", "shared content");
  fs::create_hard_link(folder / "a.txt", folder / "b.txt");
  RecordingFileSystem recorder;
  // Makes every file removal fail while the rest of the file system works as usual.
  recorder.on_remove_file = [](const std::string&) { return os_failure("Operation not permitted"); };
  FakeEnvironment environment;
  environment.file_system = &recorder;
  const ShredItemResult item = run(environment, job_with("dod_3pass", {folder / "a.txt"})).items.at(0);
  EXPECT_EQ(item.status, "FAILED");
  EXPECT_EQ(item.error, "Failed to unlink hardlink: Operation not permitted");
  EXPECT_EQ(item.passes_completed, 0u);
  EXPECT_FALSE(item.verification_passed);
  EXPECT_EQ(read_file(folder / "a.txt"), "shared content");
  // A failed unlink must not fall back to overwriting, because the passes would reach the content
  // that b.txt shares.
  EXPECT_TRUE(recorder.events_starting("open rw").empty());
}

// Covers a link to a file, to a folder and to nothing, each found inside a collected folder, and a
// link named directly as a target. None may be followed: the links go, with no hash and no passes,
// and what they point to keeps its bytes.
TEST(ItemProcessing, SymbolicLinksGoAsLinksAndTheirTargetsStayIntact) {
  TempFolder folder;
  const std::string canary_file = folder / "outside/canary.bin";
  const std::string canary_content = marked_content(20000, "CANARY-");
  write_file(canary_file, canary_content);
  write_file(folder / "outside/dir/inner.txt", "inner");
  // The modification time would give away a write even if it left the same bytes behind.
  const auto canary_time = fs::last_write_time(canary_file);
  fs::create_directories(folder / "target");
  fs::create_symlink(canary_file, folder / "target/to_file");
  fs::create_symlink(folder / "outside/dir", folder / "target/to_dir");
  fs::create_symlink(folder / "nowhere", folder / "target/dangling");
  fs::create_symlink(canary_file, folder / "link_target");

  RecordingFileSystem recorder;
  FakeEnvironment environment;
  environment.file_system = &recorder;
  const ShredRunSummary summary =
      run(environment, job_with("gutmann", {folder / "target", folder / "link_target"}));

  // The target folder, the three links in it, and link_target make five. Nothing below outside/dir
  // appears, which shows that collection did not walk through to_dir.
  ASSERT_EQ(summary.items.size(), 5u);
  for (const ShredItemResult& item : summary.items) {
    EXPECT_EQ(item.status, "SUCCESS") << item.path;
    if (item.type == "directory") continue;
    EXPECT_EQ(item.error, kSymlinkNotice) << item.path;
    EXPECT_EQ(item.passes_completed, 0u);
    EXPECT_TRUE(item.verification_passed);
    EXPECT_FALSE(item.pre_shred_hash.has_value());
  }
  // to_file and link_target each count the 20,000 bytes of the canary; the link to a folder and
  // the dangling link add nothing.
  EXPECT_EQ(summary.total_bytes, 20000u * 2);  // a link's size is what it points to
  EXPECT_EQ(read_file(canary_file), canary_content);
  EXPECT_EQ(fs::last_write_time(canary_file), canary_time);
  EXPECT_EQ(read_file(folder / "outside/dir/inner.txt"), "inner");
  // symlink_status looks at the link itself. A plain exists on the path would follow a remaining
  // link to the canary and so answer a different question.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link_target")));
  EXPECT_FALSE(fs::exists(folder / "target"));
  // The prefix covers opening for reading as well as for writing, so no link's target was even
  // read for a hash.
  EXPECT_TRUE(recorder.events_starting("open").empty());
  // Only the folder was renamed (twice); no link was.
  for (const std::string& event : recorder.events_starting("rename ")) {
    EXPECT_NE(event.find("/_vs_dir_"), std::string::npos) << event;
  }
}

TEST(ItemProcessing, HashOfAFileLongerThanOneChunkIsThatOfItsOriginalBytes) {
  // Two whole chunks with nothing to round up, and the same plus a short third chunk. The second
  // is 2,102,152 bytes and is written over 2,105,344, so 3,192 bytes past the end must stay out of
  // the hash.
  for (const std::size_t size : {(2u << 20), (2u << 20) + 5000}) {
    TempFolder folder;
    const std::string path = folder / "long.bin";
    write_file(path, marked_content(size));
    const std::string expected = sha256sum_of(path);
    FakeEnvironment environment;
    const ShredItemResult item = run(environment, job_with("dod_3pass", {path})).items.at(0);
    EXPECT_EQ(item.status, "SUCCESS") << size;
    EXPECT_EQ(item.pre_shred_hash, expected) << size << ": the slack written past the end is not hashed";
  }
}

TEST(ItemProcessing, EachChunkIsWipedRightAfterItIsWritten) {
  TempFolder folder;
  const std::string path = folder / "two_chunks.bin";
  write_file(path, marked_content((1 << 20) + 5000));
  RecordingFileSystem recorder;
  int checks = 0;
  recorder.check_last_written = [&](std::span<const std::uint8_t> bytes) {
    ++checks;
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
  };
  // Ones and random data: a left-over chunk would be visible.
  FakeEnvironment environment;
  environment.file_system = &recorder;
  ShredJobParams params = job_with("dod_3pass", {path});
  params.algorithm.passes.erase(params.algorithm.passes.begin());
  params.algorithm.total_passes = 2;
  EXPECT_EQ(run(environment, params).items.at(0).status, "SUCCESS");
  EXPECT_EQ(checks, 4);  // each chunk of each pass, seen as it is started on its way to the device
}

// The last pass's bytes as they lie on disk, read when the engine is about to
// read back.
TEST(ItemProcessing, PatternRunsOnAcrossChunksOnDisk) {
  TempFolder folder;
  const std::string path = folder / "pattern.bin";
  write_file(path, marked_content((2 << 20) + 777));
  ShredJobParams params = job_with("gutmann", {path});
  // A single pass with a three-byte pattern. Three doesn't divide the 1 MiB chunk size, so a
  // pattern restarted at each chunk would show at the boundary.
  params.algorithm.passes = {params.algorithm.passes[6]};
  params.algorithm.total_passes = 1;
  // The bytes are captured by the hook that runs just before the read-back. Without a read-back it
  // would not fire, and on_disk would stay empty.
  params.algorithm.requires_verification = true;
  // Keeps the written length at 2 MiB + 777 instead of rounding it up to a multiple of 4,096, so
  // the last chunk is a short one.
  params.wipe_slack = false;
  RecordingFileSystem recorder;
  std::string on_disk;
  recorder.before_drop_cached_pages = [&](const std::string& file) { on_disk = read_file(file); };
  FakeEnvironment environment;
  environment.file_system = &recorder;
  EXPECT_EQ(run(environment, params).items.at(0).status, "SUCCESS");
  ASSERT_EQ(on_disk.size(), (2u << 20) + 777);
  const std::uint8_t pattern[] = {0x92, 0x49, 0x24};
  for (std::size_t i = 0; i < on_disk.size(); ++i) {
    ASSERT_EQ(static_cast<std::uint8_t>(on_disk[i]), pattern[i % 3]) << "at " << i;
  }
  // 1,048,576 mod 3 is 1, so the second chunk begins with the pattern's second byte. A restart
  // there would give 0x92.
  EXPECT_EQ(static_cast<std::uint8_t>(on_disk[1048576]), 0x49);
}

TEST(ItemProcessing, ReadBackSamplesTheLastPassAfterDroppingTheCache) {
  struct Case {
    std::uint64_t size;
    std::vector<std::string> reads;  // "seek" and "read" events of the read-back
  };
  // With slack, 1 byte is written over 4,096, which one sample covers whole. 10,000 bytes become
  // 12,288: samples start at 0, at the middle (6,144) and 4,096 before the end (8,192), and the
  // last two overlap.
  const std::vector<Case> cases = {
      {1, {"seek 0", "read 4096"}},
      {10000, {"seek 0", "read 4096", "seek 6144", "read 4096", "seek 8192", "read 4096"}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string path = folder / "sample.bin";
    write_file(path, marked_content(c.size));
    RecordingFileSystem recorder;
    std::uintmax_t size_at_read_back = 0;
    recorder.before_drop_cached_pages = [&](const std::string& file) { size_at_read_back = fs::file_size(file); };
    FakeEnvironment environment;
    environment.file_system = &recorder;
    EXPECT_EQ(run(environment, job_with("nist_clear", {path})).items.at(0).status, "SUCCESS");
    // The file still has its rounded-up length here, so truncation comes after the read-back.
    EXPECT_EQ(size_at_read_back, write_length(c.size, true));

    // After the last flush, on the file the passes were written through: drop the
    // cache, then the samples, before the file is renamed.
    const auto& events = recorder.events;
    const auto flush = std::find(events.rbegin(), events.rend(), "flush");
    ASSERT_NE(flush, events.rend());
    // base() of a reverse iterator points one past the element found, so this copies the events
    // that follow the last flush.
    std::vector<std::string> after(flush.base(), events.end());
    ASSERT_GE(after.size(), 1u);
    EXPECT_EQ(after[0], "drop " + path);
    std::vector<std::string> samples;
    for (std::size_t i = 1; i < after.size(); ++i) {
      // The first event that is neither a seek nor a read ends the samples; what follows belongs
      // to the later steps.
      if (after[i].rfind("seek ", 0) != 0 && after[i].rfind("read ", 0) != 0) break;
      samples.push_back(after[i]);
    }
    EXPECT_EQ(samples, c.reads) << c.size;
  }
}

TEST(ItemProcessing, ReadBackMismatchAtEachOffsetKeepsTheFile) {
  // 40,000 bytes with slack: written over 40,960, sampled at 0, 20,480 and 36,864.
  struct Case {
    std::int64_t corrupt_at;  // -1: no corruption
    bool should_pass;
  };
  // 24,575 is the last byte of the middle sample and 36,964 lies inside the last one. 10,000 falls
  // between the first sample, which ends at 4,095, and the second, so a changed byte there goes
  // unnoticed and the item succeeds.
  const std::vector<Case> cases = {{-1, true}, {0, false}, {20480 + 4095, false}, {36864 + 100, false}, {10000, true}};
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string path = folder / "verify.bin";
    write_file(path, marked_content(40000));
    RecordingFileSystem recorder;
    recorder.before_drop_cached_pages = [&](const std::string& file) {
      if (c.corrupt_at < 0) return;
      // Opening for both reading and writing keeps the existing bytes; opening for writing alone
      // would empty the file.
      std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
      out.seekp(c.corrupt_at);
      out.put('\x01');
    };
    FakeEnvironment environment;
    environment.file_system = &recorder;
    const ShredItemResult item = run(environment, job_with("nist_clear", {path})).items.at(0);
    if (c.should_pass) {
      EXPECT_EQ(item.status, "SUCCESS") << c.corrupt_at;
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    EXPECT_EQ(item.status, "FAILED") << c.corrupt_at;
    EXPECT_EQ(item.error, kVerificationFailed) << c.corrupt_at;
    // The pass itself was written and flushed, so it counts even though the read-back then failed.
    EXPECT_EQ(item.passes_completed, 1u);
    EXPECT_FALSE(item.verification_passed);
    EXPECT_EQ(fs::file_size(path), 40960u) << "neither truncated nor deleted";
  }
}

TEST(ItemProcessing, ReadBackRunsOnlyWhenAlgorithmAndJobAsk) {
  struct Case {
    const char* algorithm;
    bool job_verify;
    bool expect_read_back;
  };
  const std::vector<Case> cases = {
      {"nist_clear", true, true}, {"nist_clear", false, false}, {"dod_3pass", true, false}};
  for (const Case& c : cases) {
    TempFolder folder;
    write_file(folder / "v.bin", "12345");
    RecordingFileSystem recorder;
    FakeEnvironment environment;
    environment.file_system = &recorder;
    ShredJobParams params = job_with(c.algorithm, {folder / "v.bin"});
    params.verify = c.job_verify;
    EXPECT_EQ(run(environment, params).items.at(0).status, "SUCCESS");
    // The read-back begins by dropping the cached pages, so a drop event stands for it. dod_3pass
    // doesn't ask for one, and the job's verify flag alone doesn't add it.
    EXPECT_EQ(recorder.events_starting("drop").size(), c.expect_read_back ? 1u : 0u) << c.algorithm;
  }
}

// Deletion comes last, after overwriting, truncation and the renames. When it fails, those steps
// are not undone: the file is left empty under its third random name, and all 3 passes stay
// counted.
TEST(ItemProcessing, DeletionFailureLeavesTheTruncatedFileUnderItsLastName) {
  TempFolder folder;
  const std::string path = folder / "stuck.txt";
  write_file(path, marked_content(6000));
  RecordingFileSystem recorder;
  recorder.on_remove_file = [](const std::string&) { return os_failure("Operation not permitted"); };
  FakeEnvironment environment;
  // The drive has to look like an SSD, or the absence of TRIM calls at the end would prove
  // nothing.
  environment.profile.is_ssd = true;
  environment.file_system = &recorder;
  const ShredRunSummary summary = run(environment, job_with("dod_3pass", {path}));
  const ShredItemResult& item = summary.items.at(0);
  EXPECT_EQ(item.status, "FAILED");
  EXPECT_EQ(item.error, kFileNotDeleted);
  EXPECT_EQ(item.passes_completed, 3u);
  EXPECT_TRUE(item.verification_passed);
  std::vector<fs::path> left;
  // The remaining name is random, so it has to be found by listing the folder.
  for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(std::regex_match(left[0].filename().string(), std::regex("_vs_[A-Za-z0-9]{8}")));
  EXPECT_EQ(fs::file_size(left[0]), 0u);
  EXPECT_TRUE(environment.trim_calls.empty()) << "nothing succeeded, nothing to trim";
}

TEST(ItemProcessing, FolderThatStaysNonEmptyFails) {
  TempFolder folder;
  write_file(folder / "box/keep.txt", "refused");
  write_file(folder / "box/go.txt", "shredded");
  FakeEnvironment environment;
  // The refused file is left untouched, which keeps the folder from becoming empty.
  environment.refused = {folder / "box/keep.txt"};
  const ShredRunSummary summary = run(environment, job_with("quick_zero", {folder / "box"}));
  ASSERT_EQ(summary.items.size(), 3u);
  const ShredItemResult& box = summary.items[2];
  EXPECT_EQ(box.type, "directory");
  EXPECT_EQ(box.status, "FAILED");
  EXPECT_EQ(box.error, kFolderNotRemoved);
  EXPECT_FALSE(box.verification_passed);
  EXPECT_EQ(box.passes_completed, 0u);
  EXPECT_FALSE(box.pre_shred_hash.has_value());
  // A folder that stays keeps its own name, so the operator can find what is left.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].filename(), "box");
  EXPECT_EQ(read_file(left[0] / "keep.txt"), "refused");
  // go.txt is the one success; the refused keep.txt and the folder that had to stay are the two
  // failures.
  EXPECT_EQ(summary.successful_items, 1u);
  EXPECT_EQ(summary.failed_items, 2u);
}

// A removed folder's blocks are freed with it: the names they held are made to leave
// the device first (on ext4 the platform writes the cleared entries out), whether or
// not the job scrambles names, since the record says so either way.
TEST(ItemProcessing, EmptiedFolderIsWrittenOutBeforeItIsRemoved) {
  for (const bool is_obfuscating : {true, false}) {
    SCOPED_TRACE(is_obfuscating ? "scrambling names" : "names kept");
    TempFolder folder;
    write_file(folder / "box/go.txt", "shredded");
    write_file(folder / "box/inner/deep.txt", "shredded");
    RecordingFileSystem recorder;
    FakeEnvironment environment;
    environment.file_system = &recorder;
    ShredJobParams params = job_with("quick_zero", {folder / "box"});
    params.obfuscate = is_obfuscating;
    EXPECT_EQ(run(environment, params).successful_items, 4u);
    // Each folder step, and whether it happens inside box (to inner) or beside it.
    const std::string box = folder / "box";
    std::vector<std::string> steps;
    for (const std::string& event : recorder.events) {
      if (!event.starts_with("write out ") && !event.starts_with("rmdir ")) continue;
      const std::string path = event.substr(event.find('/'));
      const bool is_inside_box = path.starts_with(box + "/") || (event.starts_with("write") && path == box);
      steps.push_back(event.substr(0, event.find(' ')) + (is_inside_box ? " inside" : ""));
    }
    // Last, the folder that held the target, once the run ends.
    EXPECT_EQ(steps, (std::vector<std::string>{"write inside", "rmdir inside", "write", "rmdir", "write"}));
    EXPECT_FALSE(fs::exists(folder / "box"));
  }
}

TEST(ItemProcessing, FolderFilledAfterTheEmptinessCheckGetsItsNameBack) {
  TempFolder folder;
  write_file(folder / "box/go.txt", "shredded");
  RecordingFileSystem recorder;
  // Another program drops a file in once the folder has been found empty and renamed.
  recorder.before_folder_operation = [&](const std::string& operation, const std::string& path) {
    // The path is the folder's name at that moment, already a random one, so the late file lands
    // inside the renamed folder and makes its removal fail.
    if (operation == std::string("rmdir")) write_file(fs::path(path) / "late.txt", "late");
  };
  FakeEnvironment environment;
  environment.file_system = &recorder;
  const ShredRunSummary summary = run(environment, job_with("quick_zero", {folder / "box"}));
  ASSERT_EQ(summary.items.size(), 2u);
  EXPECT_EQ(summary.items[1].status, "FAILED");
  EXPECT_EQ(summary.items[1].error, kFolderNotRemoved);
  // Renamed only once found empty, and given its name back when it could not go.
  const std::vector<std::string> renames = recorder.events_starting("rename " + (folder / "box") + " ");
  EXPECT_EQ(renames.size(), 1u);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_TRUE(recorder.events_starting("rename ").back().ends_with("/box")) << recorder.events_starting("rename ").back();
  // The late file moved back with the folder and can be found under the original path.
  EXPECT_EQ(read_file(folder.path() / "box/late.txt"), "late");
}

TEST(ItemProcessing, RandomAlnumTakesEachCharacterModulo62) {
  class FixedRandom final : public RandomSource {
   public:
    bool fill(std::span<std::uint8_t> out) override {
      // Little-endian 32-bit values 0, 61, 62, 0xFFFFFFFF.
      const std::uint8_t values[] = {0, 0, 0, 0, 61, 0, 0, 0, 62, 0, 0, 0, 255, 255, 255, 255};
      // Copies as many bytes as were asked for, at most the 16 listed: four characters at four
      // bytes each.
      std::copy(values, values + out.size(), out.begin());
      return true;
    }
  } fixed;
  // 4294967295 mod 62 = 3.
  EXPECT_EQ(random_alnum(fixed, 4), "a9ad");
  // Real random output can't be predicted, so just the length is checked. A failing generator
  // would give an empty string and be caught here.
  EXPECT_EQ(random_alnum(system_random(), 16).size(), 16u);
}

}  // namespace
}  // namespace vorn
