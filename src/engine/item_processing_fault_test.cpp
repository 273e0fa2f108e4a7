// Item processing when the file system fails: a write, a flush, a read, a seek or a
// permission. Most run on the in-memory file system, where each fault is exact and
// permission bits hold for root too; the seek and write cases also run on the disk
// with the hash on its own thread beside the writer.
#include "engine/item_processing.hpp"

#include <gtest/gtest.h>

#include "engine/memory_file_system.hpp"
#include "engine/overwrite_pass.hpp"
#include "engine/shred_services.hpp"
#include "engine/shred_test_support.hpp"
#include "platform/child_process.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

ShredItemResult run_one(platform::FileSystem& file_system, const ShredJobParams& params) {
  FakeEnvironment environment;
  environment.file_system = &file_system;
  RecordedRun run;
  return run_shred(params, run, environment.services()).items.at(0);
}

// The SHA-256 of `content` as coreutils computes it, through a file on the disk.
std::string sha256sum_of_content(const std::string& content) {
  TempFolder folder;
  write_file(folder / "copy.bin", content);
  auto outcome = platform::run_program("sha256sum", {folder / "copy.bin"}, std::chrono::seconds(10));
  if (!outcome.is_ok()) return "sha256sum did not run";
  return outcome.value().standard_output.substr(0, 64);
}

constexpr std::size_t kThreeChunks = 3u << 20;

TEST(ItemProcessingFaults, FailuresNameTheStepThePassAndTheOffset) {
  struct Case {
    const char* name;
    const char* algorithm;
    int failing_write;
    int failing_flush;
    bool reads_fail;  // the read-back samples
    std::string error;
    std::uint64_t passes;
  };
  // Three chunks a pass: the sixth write is the third chunk of pass 2.
  const std::vector<Case> cases = {
      {"first write", "dod_3pass", 1, 0, false,
       "Write pass failed: pass 1 of 3 at offset 0 of 3145728: No space left on device", 0},
      {"second chunk of pass 1", "dod_3pass", 2, 0, false,
       "Write pass failed: pass 1 of 3 at offset 1048576 of 3145728: No space left on device", 0},
      {"last chunk of pass 2", "dod_3pass", 6, 0, false,
       "Write pass failed: pass 2 of 3 at offset 2097152 of 3145728: No space left on device", 1},
      {"first flush", "dod_3pass", 0, 1, false,
       "Flush failed: after pass 1 of 3 (3145728 bytes written): Input/output error", 0},
      {"last flush", "dod_3pass", 0, 3, false,
       "Flush failed: after pass 3 of 3 (3145728 bytes written): Input/output error", 2},
      {"read-back unreadable", "nist_clear", 0, 0, true, kVerificationFailed, 1},
  };
  const std::string original = marked_content(kThreeChunks);
  const std::string original_hash = sha256sum_of_content(original);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem disk;
    disk.add_file("/data/big.bin", original);
    disk.faults.failing_write = c.failing_write;
    disk.faults.failing_flush = c.failing_flush;
    disk.faults.reads_fail = c.reads_fail;
    const ShredItemResult item = run_one(disk, job_with(c.algorithm, {"/data/big.bin"}));
    EXPECT_EQ(item.status, "FAILED");
    EXPECT_EQ(item.error, c.error);
    EXPECT_EQ(item.passes_completed, c.passes);
    EXPECT_FALSE(item.verification_passed);
    EXPECT_EQ(item.pre_shred_hash, original_hash);
    // A file whose overwrite is not proven stays, neither truncated nor renamed.
    const std::optional<std::string> left = disk.content("/data/big.bin");
    ASSERT_TRUE(left.has_value());
    ASSERT_EQ(left->size(), kThreeChunks);
    // Nothing at or past the named offset was touched in a first pass that stopped.
    if (c.failing_write == 2) {
      EXPECT_EQ(left->substr(1 << 20), original.substr(1 << 20));
    }
  }
}

// Reads that return less than asked: the hash and the read-back still see every byte.
TEST(ItemProcessingFaults, ShortReadsStillHashAndVerifyEveryByte) {
  const std::string original = marked_content(kThreeChunks + 5000);
  MemoryFileSystem disk;
  disk.add_file("/data/short.bin", original);
  disk.faults.short_read_bytes = 1000;
  const ShredItemResult item = run_one(disk, job_with("nist_clear", {"/data/short.bin"}));
  EXPECT_EQ(item.status, "SUCCESS") << item.error.value_or("");
  EXPECT_TRUE(item.verification_passed);
  EXPECT_EQ(item.pre_shred_hash, sha256sum_of_content(original));
  EXPECT_FALSE(disk.exists("/data/short.bin"));
}

// Permission bits that hold for everyone (on the disk, root ignores them): the
// engine lifts the owner's write bit where it may, and reports where it may not.
TEST(ItemProcessingFaults, PermissionsAreLiftedOrReported) {
  struct Case {
    const char* name;
    bool file_writable;
    bool folder_writable;
    bool file_immutable;
    bool folder_immutable;
    const char* status;
    std::optional<std::string> error;
    std::uint64_t passes;
    const char* content_left;  // nullptr: the file is gone
  };
  const std::vector<Case> cases = {
      {"read-only file in read-only folder", false, false, false, false, "SUCCESS", std::nullopt, 1, nullptr},
      {"read-only file", false, true, false, false, "SUCCESS", std::nullopt, 1, nullptr},
      {"immutable file", true, true, true, false, "FAILED",
       "Cannot open file for writing: Operation not permitted", 0, "keep me"},
      {"read-only immutable file", false, true, true, false, "FAILED",
       "Cannot open file for writing: Operation not permitted", 0, "keep me"},
      // Overwritten and truncated, but neither renamed nor removed.
      {"immutable folder", true, true, false, true, "FAILED", kFileNotDeleted, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem disk;
    disk.add_file("/data/locked/file.txt", "keep me");
    disk.set_owner_write("/data/locked/file.txt", c.file_writable);
    disk.set_owner_write("/data/locked", c.folder_writable);
    if (c.file_immutable) disk.set_immutable("/data/locked/file.txt");
    if (c.folder_immutable) disk.set_immutable("/data/locked");
    const ShredItemResult item = run_one(disk, job_with("nist_clear", {"/data/locked/file.txt"}));
    EXPECT_EQ(item.status, c.status);
    EXPECT_EQ(item.error, c.error);
    EXPECT_EQ(item.passes_completed, c.passes);
    EXPECT_EQ(item.pre_shred_hash, sha256sum_of_content("keep me"));
    if (c.content_left == nullptr) {
      EXPECT_TRUE(disk.names_in("/data/locked").empty());
    } else {
      EXPECT_EQ(disk.names_in("/data/locked"), std::vector<std::string>{"file.txt"});
      EXPECT_EQ(disk.content("/data/locked/file.txt"), c.content_left);
    }
  }
}

TEST(ItemProcessingFaults, SeekAndWriteFailuresOnTheDiskReportThePassesBefore) {
  struct Case {
    const char* name;
    int failing_seek;   // 0: none
    int failing_write;  // 0: none
    std::string error;
    std::uint64_t passes;
  };
  // dod_3pass over a 3 MiB file: three chunks per pass.
  const std::vector<Case> cases = {
      {"seek before pass 1", 1, 0, "Seek failed: before pass 1 of 3: Invalid argument", 0},
      {"seek before pass 3", 3, 0, "Seek failed: before pass 3 of 3: Invalid argument", 2},
      {"write in pass 1", 0, 2,
       "Write pass failed: pass 1 of 3 at offset 1048576 of 3145728: No space left on device", 0},
      {"write in pass 2", 0, 6,
       "Write pass failed: pass 2 of 3 at offset 2097152 of 3145728: No space left on device", 1},
  };
  // Each case runs with the hash read inline and on a slow reader thread that the
  // writer must wait for.
  for (const Case& c : cases) for (const bool concurrent : {false, true}) {
    TempFolder folder;
    const std::string path = folder / "big.bin";
    write_file(path, marked_content(3 << 20));
    const std::string original_hash = sha256sum_of_content(read_file(path));
    RecordingFileSystem recorder;
    recorder.concurrent_reads = concurrent;
    recorder.read_ahead_delay = std::chrono::microseconds(300);
    recorder.on_read_write_seek = [&](int number) -> std::optional<Status> {
      if (number == c.failing_seek) return Status::io_error("Invalid argument");
      return std::nullopt;
    };
    recorder.on_write = [&](int number, std::uint64_t) -> std::optional<Status> {
      if (number == c.failing_write) return Status::io_error("No space left on device");
      return std::nullopt;
    };
    const ShredItemResult item = run_one(recorder, job_with("dod_3pass", {path}));
    EXPECT_EQ(item.status, "FAILED") << c.name;
    EXPECT_EQ(item.error, c.error) << c.name;
    EXPECT_EQ(item.passes_completed, c.passes) << c.name;
    EXPECT_FALSE(item.verification_passed) << c.name;
    EXPECT_TRUE(fs::exists(path)) << c.name;
    EXPECT_EQ(fs::file_size(path), 3u << 20) << c.name << ": a failed item is not truncated";
    // The hash is read ahead of the first pass; a pass cut short leaves the rest unread
    // until the end, and the hash is still that of the original content.
    EXPECT_EQ(item.pre_shred_hash, original_hash) << c.name;
  }
}

}  // namespace
}  // namespace vorn
