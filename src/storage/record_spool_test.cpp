// Spooled records read back exactly, in memory, in a spool file, and across the switch
// from one to the other when the file's volume fills up; a spool leaves no named file.
#include "storage/record_spool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_volume.hpp"
#include "engine/shred_types.hpp"
#include "engine/shred_test_support.hpp"
#include "skip_or_fail.hpp"
#include "spool_fault.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::string record_of(std::size_t index, std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (index * 7 + i) % 26);
  return text;
}

// Sizes that cross the write buffer and the memory chunks, a record bigger than both,
// and empty ones; every third record replaced.
void fill_and_check(RecordSpool& spool, std::size_t count) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = i == 5 ? 3 * 1024 * 1024 + 5 : (i % 11 == 0 ? 0 : 100 + (i * 37) % 9000);
    expected.push_back(record_of(i, size));
    spool.push_back(expected.back());
    if (i % 3 == 0 && i > 0) {
      expected[i - 1] = record_of(i + 1000, 50);
      spool.replace(i - 1, expected[i - 1]);
    }
  }
  ASSERT_EQ(spool.size(), expected.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Result<std::string> record = spool.at(i);
    ASSERT_TRUE(record.is_ok()) << i;
    ASSERT_EQ(record.value(), expected[i]) << "record " << i;
  }
}

TEST(RecordSpool, ReadsBackWhatWasWrittenInMemoryAndInAFile) {
  RecordSpool in_memory;
  fill_and_check(in_memory, 2000);
  EXPECT_FALSE(in_memory.is_spooled());

  testing::TempFolder folder;
  {
    RecordSpool spooled(folder.path());
    fill_and_check(spooled, 2000);
    EXPECT_TRUE(spooled.is_spooled());
    const RecordSpool copy = spooled;
    EXPECT_EQ(copy.at(7).value(), spooled.at(7).value());
    // The spool file has no name: nobody can open it, and a crash leaves nothing.
    EXPECT_TRUE(fs::is_empty(folder.path()));
    spooled.clear();
    EXPECT_EQ(spooled.size(), 0u);
  }
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The records name a job's files, and a spool file's freed blocks are never written
// over: what it holds on the disk must not read as them.
TEST(RecordSpool, TheFileHoldsNoRecordAsItWasWritten) {
  testing::TempFolder folder;
  RecordSpool first(folder.path());
  fill_and_check(first, 2000);
  const std::vector<std::string> files = testing::spool_file_bytes(folder.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string& bytes = files[0];
  ASSERT_GT(bytes.size(), 1024u * 1024u);
  // Any 32 bytes of a record (letters cycling a-z) would show; a key stream does not.
  for (std::size_t i : {1u, 7u, 500u, 1999u}) {
    const std::string piece = record_of(i, 32);
    EXPECT_EQ(bytes.find(piece), std::string::npos) << "record " << i << " readable in the spool file";
  }

  // Each spool its own key: the same records are other bytes in a second file.
  RecordSpool second(folder.path());
  fill_and_check(second, 2000);
  std::vector<std::string> both = testing::spool_file_bytes(folder.path());
  ASSERT_EQ(both.size(), 2u);
  const std::size_t shared = std::min(both[0].size(), both[1].size());
  EXPECT_NE(both[0].substr(0, shared), both[1].substr(0, shared));
}

TEST(RecordSpool, KeepsEveryRecordWhenTheVolumeFillsUp) {
  testing::ScratchVolume volume(8);
  if (!volume.unavailable_reason().empty()) SKIP_OR_FAIL_IN_CI() << volume.unavailable_reason();
  RecordSpool spool(volume.mount_point());
  // About 20 MiB into an 8 MiB volume: the file takes what fits, memory the rest.
  fill_and_check(spool, 5000);
  EXPECT_TRUE(spool.is_spooled());
}

TEST(SpooledResults, AResultThatCannotBeReadBackIsAFailureSayingSo) {
  ItemResultList results;
  ShredItemResult done;
  done.path = "/w/a";
  done.type = "file";
  done.status = "SUCCESS";
  done.pre_shred_hash = std::string(64, 'e');
  done.size_bytes = std::uint64_t{1} << 40;
  done.passes_completed = 35;
  done.verification_passed = true;
  results.push_back(done);
  const ShredItemResult back = results[0];
  EXPECT_EQ(back.path, done.path);
  EXPECT_EQ(back.pre_shred_hash, done.pre_shred_hash);
  EXPECT_EQ(back.error, std::nullopt);
  EXPECT_EQ(back.size_bytes, done.size_bytes);
  EXPECT_EQ(back.passes_completed, 35u);
  EXPECT_TRUE(back.verification_passed);

  // Enough results to leave the write buffer, then the file under them fails.
  testing::TempFolder folder;
  ItemResultList spooled(folder.path());
  for (int i = 0; i < 2000; ++i) {
    done.path = "/w/" + std::string(200, 'p') + std::to_string(i);
    spooled.push_back(done);
  }
  ASSERT_TRUE(spooled.is_spooled());
  ASSERT_EQ(testing::cut_spool_files(folder.path()), 1u);
  const ShredItemResult lost = spooled[0];
  EXPECT_EQ(lost.status, "FAILED");
  EXPECT_FALSE(lost.verification_passed);
  EXPECT_EQ(lost.passes_completed, 0u);
  ASSERT_TRUE(lost.error.has_value());
  EXPECT_NE(lost.error->find("could not be read back"), std::string::npos) << *lost.error;
  // The records still in the write buffer read back whole.
  const ShredItemResult last = spooled[1999];
  EXPECT_EQ(last.status, "SUCCESS");
  EXPECT_EQ(last.path, done.path);
}

}  // namespace
}  // namespace vorn
