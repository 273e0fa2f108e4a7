#include "jobs/retained_copies_check.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "jobs/certificate_assembly.hpp"

namespace vorn {
namespace {

// A probe that answers as told and notes which roots it was asked about.
struct FakeProbe {
  Result<std::uint64_t> copies = std::uint64_t{0};
  Result<bool> journal = false;
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

  RetainedCopiesProbe probe() const {
    RetainedCopiesProbe made;
    made.is_available = true;
    made.count_shadow_copies = [copies = copies, asked = asked](const std::string& root) {
      asked->push_back(root);
      return copies;
    };
    made.is_change_journal_active = [journal = journal](const std::string&) { return journal; };
    return made;
  }
};

const Status kRefused = Status::error(Status::Kind::kPermissionDenied, "Access is denied.");

// What an auditor reads for each answer: a count says where and what can remove them,
// none is "none", a refusal names the rights it needs, any other failure its reason.
TEST(RetainedCopies, EachAnswerBecomesTheRecordsText) {
  const struct {
    Result<std::uint64_t> copies;
    Result<bool> journal;
    const char* shadow_text;
    const char* journal_text;
  } kCases[] = {
      {std::uint64_t{0}, false, "none", "none"},
      {std::uint64_t{1}, true,
       "1 shadow copy of D:\\ may hold earlier versions of the shredded files (this program never deletes them; an "
       "administrator can, with vssadmin delete shadows)",
       "active: the names of shredded files stay in the change journal until it wraps"},
      {std::uint64_t{3}, kRefused,
       "3 shadow copies of D:\\ may hold earlier versions of the shredded files (this program never deletes them; an "
       "administrator can, with vssadmin delete shadows)",
       "not checked: needs administrator rights"},
      {kRefused, Status::io_error("Incorrect function."), "not checked: needs administrator rights",
       "not checked: Incorrect function."},
      {Status::io_error(""), Status::io_error(""), "not checked: the system gave no reason",
       "not checked: the system gave no reason"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shadow_text);
    FakeProbe fake{c.copies, c.journal};
    const std::optional<RetainedCopiesRecord> record = check_retained_copies("NTFS", "D:\\", "D:\\", fake.probe());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->volume, "D:\\");
    EXPECT_EQ(record->shadow_copies, c.shadow_text);
    EXPECT_EQ(record->change_journal, c.journal_text);
  }
}

// Only a Windows file system's record says it, and only where the system keeps either;
// the check is asked about the job's real volume while the record names it as shown.
TEST(RetainedCopies, OnlyWindowsFileSystemsAreCheckedAndOnlyOnce) {
  FakeProbe fake{std::uint64_t{2}, true};
  for (const char* filesystem : {"EXT4", "BTRFS", "VFAT", "EXFAT", "NTFS3", "ntfs", ""}) {
    SCOPED_TRACE(filesystem);
    EXPECT_FALSE(check_retained_copies(filesystem, "C:\\", "C:\\", fake.probe()).has_value());
  }
  EXPECT_TRUE(fake.asked->empty());
  RetainedCopiesProbe unavailable = fake.probe();
  unavailable.is_available = false;
  EXPECT_FALSE(check_retained_copies("NTFS", "C:\\", "C:\\", unavailable).has_value());

  SanitizationCertificate record;
  record.filesystem = "REFS";
  record.mount_point = "%USERPROFILE%\\Mounted\\";
  add_retained_copies(record, "C:\\Users\\ann\\Mounted\\", fake.probe());
  ASSERT_TRUE(record.retained_copies.has_value());
  EXPECT_EQ(record.retained_copies->volume, "%USERPROFILE%\\Mounted\\");
  EXPECT_NE(record.retained_copies->shadow_copies.find("2 shadow copies of %USERPROFILE%\\Mounted\\ "),
            std::string::npos);
  EXPECT_EQ(*fake.asked, std::vector<std::string>{"C:\\Users\\ann\\Mounted\\"});

  // A volume wipe's record is about its own volume, whatever its files said.
  SanitizationCertificate wipe;
  wipe.filesystem = "";
  wipe.volume = VolumeWipeRecord{};
  wipe.volume->mount_point = "E:\\";
  wipe.volume->filesystem = "NTFS";
  add_retained_copies(wipe, "", fake.probe());
  ASSERT_TRUE(wipe.retained_copies.has_value());
  EXPECT_EQ(wipe.retained_copies->volume, "E:\\");
  EXPECT_EQ(fake.asked->back(), "E:\\");
  wipe.volume->filesystem = "VFAT";
  add_retained_copies(wipe, "", fake.probe());
  EXPECT_FALSE(wipe.retained_copies.has_value());
}

// A shadow-copy listing that never answers costs the time limit, not the record: the
// journal's answer is kept, the listing is "not checked", and the check that hung may
// end later without touching anything of the job's.
TEST(RetainedCopies, AHungListingIsNotCheckedAfterTheTimeLimit) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  RetainedCopiesProbe probe;
  probe.is_available = true;
  probe.time_limit = std::chrono::milliseconds(200);
  probe.is_change_journal_active = [](const std::string&) { return Result<bool>(true); };
  probe.count_shadow_copies = [released, finished](const std::string&) {
    released.wait();
    finished->store(true);
    return Result<std::uint64_t>(std::uint64_t{5});
  };
  const std::optional<RetainedCopiesRecord> record = check_retained_copies("NTFS", "C:\\", "C:\\", probe);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->shadow_copies, kNotAnsweredInTime);
  EXPECT_EQ(record->change_journal, "active: the names of shredded files stay in the change journal until it wraps");
  EXPECT_FALSE(finished->load());
  release->set_value();

  // Neither answering: both say so.
  probe.is_change_journal_active = [released = std::make_shared<std::promise<void>>()](const std::string&) {
    released->get_future().wait();  // a promise never kept
    return Result<bool>(false);
  };
  const std::optional<RetainedCopiesRecord> silent = check_retained_copies("REFS", "C:\\", "C:\\", probe);
  ASSERT_TRUE(silent.has_value());
  EXPECT_EQ(silent->change_journal, kNotAnsweredInTime);
  EXPECT_EQ(silent->shadow_copies, kNotAnsweredInTime);
}

}  // namespace
}  // namespace vorn
