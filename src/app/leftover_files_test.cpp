#include "app/leftover_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/part_file_list.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverFiles, OnlyOurTemporaryNames) {
  const struct {
    std::string_view name;
    bool ours;
  } cases[] = {
      {"settings.json.tmp-abcdefgh1234", true},
      {"cert_VS-1.json.tmp-0123456789az", true},
      {"free_space_parts.json.tmp-0123456789az", true},
      {"postgresql-00000000000000000007.json.tmp-abcdefgh1234", true},
      {"syslog-00000000000000000007.json.tmp-abcdefgh1234", true},
      {"central_record_postgresql.password.tmp-abcdefgh1234", true},
      {"postgresql.queued.tmp-abcdefgh1234", true},
      {"postgresql-7.txt.tmp-abcdefgh1234", false},
      {"settings.json", false},
      {"settings.json.tmp-abcdefgh123", false},    // tag too short
      {"settings.json.tmp-abcdefgh12345", false},  // too long
      {"settings.json.tmp-ABCDEFGH1234", false},
      {"cert_.json.tmp-abcdefgh1234", false},
      {"notes.txt.tmp-abcdefgh1234", false},
      {"cert_x.json", false},
      {"cert_x.jsonx.tmp-abcdefgh1234", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_interrupted_write_name(c.name), c.ours) << c.name;
}

TEST(LeftoverFiles, PartFileNames) {
  const struct {
    std::string_view name;
    bool part;
  } cases[] = {
      {"_vorn_wipe_part_1_abcd1234.tmp", true},      {"_vorn_wipe_part_12_zzzzzzzz.tmp", true},
      {"_vorn_wipe_part__abcd1234.tmp", false},      {"_vorn_wipe_part_1_abcd123.tmp", false},
      {"_vorn_wipe_part_1_abcd12345.tmp", false},    {"_vorn_wipe_part_1x_abcd1234.tmp", false},
      {"_vorn_wipe_part_1_ABCD1234.tmp", false},     {"_vorn_wipe_part_1_abcd1234.tmp2", false},
      {"report.docx", false},                        {"_vorn_wipe_part_1_abc/1234.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_part_file_name(c.name), c.part) << c.name;
}

class LeftoverFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("vorn-leftovers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base_);
    folders_ = DataFolders{};
    folders_.app_data = base_ / "VornShredder";
    folders_.certificates = folders_.app_data / "certificates";
    folders_.web_view = folders_.app_data / "WebView2";
    fs::create_directories(folders_.certificates);
    fs::create_directories(base_ / "volume");
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path touch(const fs::path& file, const std::string& text = "x") {
    std::ofstream(file) << text;
    return file;
  }

  fs::path base_;
  DataFolders folders_;
};

// A killed run left temporary files and a free-space job's parts: only ours go.
TEST_F(LeftoverFilesTest, RemovesWhatAKilledRunLeft) {
  const fs::path volume = base_ / "volume";
  const fs::path part1 = touch(volume / "_vorn_wipe_part_1_abcd1234.tmp");
  const fs::path part2 = volume / "_vorn_wipe_part_2_efgh5678.tmp";  // listed, never created
  const fs::path precious = touch(volume / "precious.txt");
  // Made after the last list that could be written: found by its name beside the others.
  const fs::path unlisted_part = touch(volume / "_vorn_wipe_part_3_ijkl9012.tmp");
  const fs::path lookalike = touch(volume / "_vorn_wipe_part_3_ijkl9012.tmp.bak");
  fs::create_directories(base_ / "elsewhere");
  const fs::path elsewhere = touch(base_ / "elsewhere" / "_vorn_wipe_part_1_abcd1234.tmp");  // no fill ran here
  fs::create_symlink(precious, volume / "_vorn_wipe_part_4_mnop3456.tmp");
  record_part_files(folders_.app_data, {part1, part2, precious, "relative/_vorn_wipe_part_5_qrst7890.tmp",
                                        volume / "_vorn_wipe_part_4_mnop3456.tmp"});
  ASSERT_TRUE(fs::exists(folders_.app_data / kPartListFileName));

  const fs::path settings_tmp = touch(folders_.app_data / "settings.json.tmp-abcdefgh1234");
  const fs::path cert_tmp = touch(folders_.certificates / "cert_VS-1.json.tmp-abcdefgh1234", "{\"certificate_id\"");
  const fs::path cert = touch(folders_.certificates / "cert_VS-1.json");
  const fs::path notes = touch(folders_.certificates / "notes.txt.tmp-abcdefgh1234");
  fs::create_directories(folders_.app_data / "outbox");
  const fs::path outbox_tmp = touch(folders_.app_data / "outbox" / "syslog-00000000000000000003.json.tmp-abcdefgh1234");
  const fs::path waiting = touch(folders_.app_data / "outbox" / "syslog-00000000000000000002.json");

  EXPECT_EQ(remove_leftover_files(folders_), 6u);
  for (const fs::path& gone : {part1, unlisted_part, settings_tmp, cert_tmp, volume / "_vorn_wipe_part_4_mnop3456.tmp",
                               folders_.app_data / kPartListFileName, outbox_tmp}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
  }
  for (const fs::path& kept : {precious, lookalike, elsewhere, cert, notes, waiting}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  EXPECT_EQ(remove_leftover_files(folders_), 0u);
}

// The data folder cannot take the list (its volume is full; here a folder stands where
// the list would go): the list is kept in the temp folder and found from there.
TEST_F(LeftoverFilesTest, AListTheDataFolderCannotTakeIsKeptElsewhereAndFound) {
  fs::create_directories(folders_.app_data / kPartListFileName / "blocker");
  const fs::path part = touch(base_ / "volume" / "_vorn_wipe_part_1_abcd1234.tmp");
  ASSERT_TRUE(record_part_files(folders_.app_data, {part}));
  EXPECT_EQ(remove_interrupted_part_files(folders_.app_data), 1u);
  EXPECT_FALSE(fs::exists(part));
  // The list elsewhere went with the part: nothing is found a second time.
  EXPECT_EQ(remove_interrupted_part_files(folders_.app_data), 0u);
}

TEST_F(LeftoverFilesTest, ListRoundTripAndEmptyListRemovesTheFile) {
  const std::vector<fs::path> parts = {"/mnt/v/_vorn_wipe_part_1_abcd1234.tmp", "/mnt/v/_vorn_wipe_part_2_abcd1234.tmp"};
  EXPECT_EQ(read_part_list_text(part_list_text(parts)), parts);
  EXPECT_TRUE(read_part_list_text("not json").empty());
  EXPECT_TRUE(read_part_list_text("{\"a\":1}").empty());
  record_part_files(folders_.app_data, parts);
  EXPECT_TRUE(fs::exists(folders_.app_data / kPartListFileName));
  record_part_files(folders_.app_data, {});
  EXPECT_FALSE(fs::exists(folders_.app_data / kPartListFileName));
}

}  // namespace
}  // namespace vorn
