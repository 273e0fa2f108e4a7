// The shadow-copy and change-journal checks on this system's own drive: whatever the
// system answers, each fact is stated as found or "not checked" with a reason, within
// the time limit; a root that is no volume is never checked as one.
#include "platform/retained_copies.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>

#include "jobs/retained_copies_check.hpp"

namespace vorn::platform {
namespace {

// One of the forms the record's texts may take; a "not checked" names its reason.
bool is_stated(const std::string& text) {
  static const std::regex kForms(
      "none|active: .+|[1-9][0-9]* shadow cop(y|ies) of .+ may hold .+vssadmin delete shadows\\)|not checked: .+");
  return std::regex_match(text, kForms);
}

TEST(RetainedCopiesWindows, TheSystemDriveIsStatedWithinTheTimeLimit) {
  const RetainedCopiesProbe probe = system_retained_copies_probe();
  EXPECT_TRUE(probe.is_available);
  const std::optional<RetainedCopiesRecord> record = check_retained_copies("NTFS", "C:\\", "C:\\", probe);
  ASSERT_TRUE(record.has_value());
  std::cout << "shadow copies of C:\\: " << record->shadow_copies << "\nchange journal of C:\\: "
            << record->change_journal << "\n";
  EXPECT_EQ(record->volume, "C:\\");
  EXPECT_TRUE(is_stated(record->shadow_copies)) << record->shadow_copies;
  EXPECT_TRUE(is_stated(record->change_journal)) << record->change_journal;
  EXPECT_FALSE(record->change_journal.find("shadow cop") != std::string::npos);

  // Asked directly, a failure always says why.
  const Result<std::uint64_t> copies = count_shadow_copies("C:\\");
  if (!copies.is_ok()) {
    EXPECT_FALSE(copies.status().message().empty());
  }
  const Result<bool> journal = is_change_journal_active("C:");  // without its '\' too
  if (!journal.is_ok()) {
    EXPECT_FALSE(journal.status().message().empty());
  }
}

TEST(RetainedCopiesWindows, AFolderThatIsNoVolumeIsNotChecked) {
  const std::string folder = "C:\\no such folder of the retained-copies test\\";
  const Result<std::uint64_t> copies = count_shadow_copies(folder);
  ASSERT_FALSE(copies.is_ok());
  EXPECT_FALSE(copies.status().message().empty());
  const Result<bool> journal = is_change_journal_active(folder);
  ASSERT_FALSE(journal.is_ok());
  EXPECT_FALSE(journal.status().message().empty());
  std::cout << "a folder that is no volume: " << copies.status().message() << " / " << journal.status().message()
            << "\n";
}

}  // namespace
}  // namespace vorn::platform
