#include "jobs/certificate_recovery.hpp"

#include <gtest/gtest.h>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_test_support.hpp"
#include "engine/algorithm_catalogue.hpp"
#include "jobs/job_journal.hpp"
#include "util/secure_random.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::size_t vault_files(const fs::path& folder) {
  std::size_t count = 0;
  if (!fs::exists(folder)) return 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("cert_") && name.ends_with(".json")) ++count;
  }
  return count;
}

// A job that shredded one file and got as far as `certificate_id` (or not at all).
void leave_journal(const fs::path& path, const std::string& certificate_id) {
  ShredJobParams params;
  params.algorithm = get_algorithm("nist_clear");
  params.paths = {"/w/a.txt"};
  auto journal = JobJournal::create(path, params, [] { return std::chrono::system_clock::now(); });
  ASSERT_NE(journal, nullptr);
  ShredRunSummary head;
  head.timestamp_started = "05 Mar 2026 14:07:09 UTC";
  CollectedItem item;
  item.path = "/w/a.txt";
  item.size_bytes = 10;
  journal->run_started(head, {item});
  journal->item_started(0, item);
  ShredItemResult result;
  result.path = item.path;
  result.type = "file";
  result.status = "SUCCESS";
  result.size_bytes = 10;
  journal->item_finished(0, result);
  if (!certificate_id.empty()) journal->certificate_made(certificate_id);
}  // the object dies as a killed process would: the file stays

TEST(CertificateRecovery, AJournalIsRebuiltUnlessItsCertificateWasStored) {
  const std::string id = "VS-20260305-140709-ABABABABABAB";
  const struct {
    const char* name;
    std::string named;       // the certificate the journal names
    bool is_stored;          // that certificate's file is in the vault
    std::size_t rebuilt;     // records made from the journal
  } cases[] = {
      {"killed before the end", "", false, 1},
      {"killed between making and storing", id, false, 1},
      {"killed between storing and removing the journal", id, true, 0},
      {"a name that is not a certificate id", "../../x", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    DataFolders folders;
    folders.app_data = temp.path();
    folders.certificates = temp.path() / "certificates";
    folders.pending = temp.path() / "pending";
    folders.job_journal = temp.path() / "job_journal.jsonl";
    fs::create_directories(folders.certificates);
    leave_journal(folders.job_journal, c.named);
    if (c.is_stored) testing::write_text_file(folders.certificates / certificate_file_name(id), "{}");
    const std::size_t before = vault_files(folders.certificates);

    JobState state;
    recover_certificates_at_start(state, folders, system_random());
    EXPECT_FALSE(fs::exists(folders.job_journal));
    EXPECT_EQ(vault_files(folders.certificates) - before, c.rebuilt);
    EXPECT_EQ(state.vault.history.size(), c.rebuilt);
  }
}

}  // namespace
}  // namespace vorn
