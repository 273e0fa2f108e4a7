// A vault whose index was lost opens at once and indexes its files afterwards: whatever
// happens meanwhile (a job stores, a record is deleted or asked for, a pending copy of a
// file not indexed yet comes back), the history ends as a start that read every file
// gives it, each record once, and nothing is pruned on the word of a partial history.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/vault_index.hpp"
#include "certificate/vault_test_support.hpp"
#include "platform/folder_entries.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;
namespace fs = std::filesystem;

std::vector<std::string> history_ids(const CertificateVault& vault) {
  std::vector<std::string> ids;
  for (const auto& record : vault.history) ids.push_back(record.certificate_id);
  return ids;
}

// Twelve records, some written at the same second, and a file that is not a record.
void fill(const fs::path& folder) {
  fs::create_directories(folder);
  for (int i = 0; i < 12; ++i) {
    const std::string id = "VS-I-" + std::to_string(i);
    SanitizationCertificate record = sample_certificate(id);
    record.items.assign(static_cast<std::size_t>(i * 50), record.items.front());
    const fs::path file = folder / certificate_file_name(id);
    write_text_file(file, certificate_file_text(record));
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + (i * 7) % 5));
    ASSERT_TRUE(platform::set_file_write_time(file, when).is_ok());
  }
  write_text_file(folder / "cert_VS-I-broken.json", "{\"certificate_id\": ");
}

std::size_t stored_events_of(const LoggedVault& logged, const std::string& id) {
  std::size_t count = 0;
  for (const VaultLogEntry& entry : logged.entries()) {
    count += entry.event == VaultEvent::kStored && entry.certificate_id == id ? 1 : 0;
  }
  return count;
}

TEST(VaultIndexing, EndsAsAWholeStartWhateverHappensMeanwhile) {
  LoggedVault logged;
  logged.vault.index_file = logged.temp.path() / "vault_index.json";
  fill(logged.folder);
  CertificateVault whole;
  load_vault(whole, logged.folder);
  const std::vector<std::string> whole_order = history_ids(whole);
  ASSERT_EQ(whole_order.size(), 12u);

  // A pending copy of a file that waits to be indexed, as a crash between storing and
  // removing the copy leaves it.
  const fs::path pending = logged.temp.path() / "pending";
  fs::create_directories(pending);
  fs::copy_file(logged.folder / "cert_VS-I-4.json", pending / "cert_VS-I-4.json");

  CertificateVault& vault = logged.vault;
  begin_loading_vault(vault, logged.folder);
  EXPECT_TRUE(vault.history.empty());
  EXPECT_EQ(vault.indexing.total, 13u);
  EXPECT_EQ(vault.indexing.indexed, 0u);
  recover_pending_certificates(vault, logged.folder, "rolling_5", {pending, ""});
  EXPECT_FALSE(fs::exists(pending / "cert_VS-I-4.json")) << "stored before: only the copy goes";
  EXPECT_TRUE(vault.history.empty()) << "and the file is not stored a second time";

  // Asked for before it is indexed: found, to be read from its file.
  const std::optional<SanitizationCertificate> early = find_certificate(vault, std::string_view("VS-I-7"));
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->certificate_id, "VS-I-7");
  EXPECT_TRUE(early->is_summary);
  ASSERT_TRUE(read_stored_certificate(logged.folder, early->certificate_id, nullptr).is_ok());

  // Taken in an order of their own (the thread takes them front first; the place of
  // each must not depend on it), with a job storing and a record deleted meanwhile.
  std::vector<platform::FolderEntry> waiting = vault.indexing.waiting;
  std::reverse(waiting.begin(), waiting.end());
  std::size_t taken = 0;
  bool is_indexed = false;
  for (const platform::FolderEntry& entry : waiting) {
    if (taken == 3) {
      ASSERT_TRUE(store_certificate(vault, logged.folder, sample_certificate("VS-JOB"), "rolling_5"));
      EXPECT_EQ(vault.history.front().certificate_id, "VS-JOB");
    }
    if (taken == 5) {
      EXPECT_TRUE(delete_certificate(vault, logged.folder, "VS-I-9")) << "deleted while it waits";
    }
    // A file deleted while it waited must not come back, read before or after.
    const Result<SanitizationCertificate> summary = summarise_vault_file(logged.folder, entry);
    is_indexed = take_indexed_summary(vault, logged.folder, entry, summary);
    ++taken;
    if (!is_indexed) {
      EXPECT_LT(vault.indexing.indexed, vault.indexing.total);
    }
  }
  EXPECT_TRUE(is_indexed);
  EXPECT_EQ(vault.indexing.indexed, vault.indexing.total);
  std::vector<std::string> expected = {"VS-JOB"};
  for (const std::string& id : whole_order) {
    if (id != "VS-I-9") expected.push_back(id);
  }
  EXPECT_EQ(history_ids(vault), expected) << "each once, in the whole start's order";
  EXPECT_EQ(stored_events_of(logged, "VS-I-4"), 0u) << "present since the log began, never stored again";
  EXPECT_EQ(stored_events_of(logged, "VS-JOB"), 1u);
  EXPECT_FALSE(fs::exists(logged.folder / "cert_VS-I-9.json"));
  EXPECT_EQ(logged.verify().gaps.size(), 0u) << "the log still accounts for every file";

  // The index now describes every record: the next start reads none of the files.
  EXPECT_EQ(read_vault_index(vault.index_file).size(), expected.size());
  CertificateVault next;
  next.index_file = vault.index_file;
  begin_loading_vault(next, logged.folder);
  EXPECT_EQ(next.indexing.waiting.size(), 1u) << "only the file that is not a record is read again";
  while (const auto entry = next_waiting_file(next)) {
    take_indexed_summary(next, logged.folder, *entry, summarise_vault_file(logged.folder, *entry));
  }
  EXPECT_EQ(history_ids(next), expected);

  // Nothing was pruned while the history was partial; the next store prunes to the policy.
  ASSERT_TRUE(store_certificate(vault, logged.folder, sample_certificate("VS-JOB-2"), "rolling_5"));
  EXPECT_EQ(vault.history.size(), 5u);
  EXPECT_EQ(vault.history.front().certificate_id, "VS-JOB-2");
}

TEST(VaultIndexing, PurgeAndDeleteEndTheWaiting) {
  LoggedVault logged;
  fill(logged.folder);
  begin_loading_vault(logged.vault, logged.folder);
  ASSERT_EQ(logged.vault.indexing.waiting.size(), 13u);
  const platform::FolderEntry first = *next_waiting_file(logged.vault);
  const Result<SanitizationCertificate> summary = summarise_vault_file(logged.folder, first);
  EXPECT_EQ(purge_certificates(logged.vault, logged.folder), 13u);
  EXPECT_TRUE(take_indexed_summary(logged.vault, logged.folder, first, summary)) << "nothing waits after a purge";
  EXPECT_TRUE(logged.vault.history.empty());
  EXPECT_FALSE(find_certificate(logged.vault, std::string_view("VS-I-3")).has_value());
}

}  // namespace
}  // namespace vorn
