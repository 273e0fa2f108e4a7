#include "certificate/vault_log.hpp"

#include <gtest/gtest.h>

#include "certificate/certificate_json.hpp"
#include "certificate/vault_checkpoint.hpp"
#include "certificate/vault_test_support.hpp"
#include "platform/folder_entries.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::LoggedVault;
using testing::read_text_file;
using testing::sample_certificate;
using testing::write_text_file;

std::string events_of(const std::vector<VaultLogEntry>& entries) {
  std::string text;
  for (const VaultLogEntry& entry : entries) {
    text += std::string(vault_event_name(entry.event)) + ":" + entry.certificate_id + " ";
  }
  return text;
}

TEST(VaultLogEntry, OnlyTheCanonicalLineIsAnEntry) {
  const VaultLogEntry entry{7, "2027-01-03T03:55:05Z", VaultEvent::kPruned, "VS-1", std::string(64, 'a'), true,
                            std::string(64, 'b')};
  const std::string line = vault_log_line(entry);
  EXPECT_EQ(line, "{\"seq\":7,\"time\":\"2027-01-03T03:55:05Z\",\"event\":\"pruned\",\"certificate_id\":\"VS-1\","
                  "\"file_sha256\":\"" + std::string(64, 'a') + "\",\"signed\":true,\"prev\":\"" +
                      std::string(64, 'b') + "\"}\n");
  const std::optional<VaultLogEntry> read = parse_vault_log_line(line);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(vault_log_line(*read), line);
  const auto swap = [&](std::string_view from, std::string_view to) {
    std::string changed = line;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  for (const std::string& variant : {
           swap("\"seq\":7,", "\"seq\": 7,"),                       // a space a JSON reader takes
           swap("\"event\":\"pruned\"", "\"event\":\"erased\""),    // no such event
           swap("\"certificate_id\":\"VS-1\"", "\"certificate_id\":\"../x\""),  // an id that names no vault file
           swap("\"signed\":true", "\"signed\":1"),
           swap(std::string(64, 'a'), std::string(63, 'a')),
           swap("2027-01-03T03:55:05Z", "03 Jan 2027 03:55:05 UTC"),
           swap("\"seq\":7,", "\"seq\":7,\"seq\":8,"),              // a duplicate member
           std::string("{\"time\":\"2027-01-03T03:55:05Z\",\"seq\":7") + line.substr(line.find(",\"event\"")),
       }) {
    EXPECT_FALSE(parse_vault_log_line(variant).has_value()) << variant;
  }
}

// Storing, pruning, deleting and purging each leave their entry, with the SHA-256 of
// the file as it was stored or just before it went, chained line to line.
TEST(VaultLog, RecordsEveryEventChainedAndCheckpointed) {
  LoggedVault v;
  for (const char* id : {"VS-1", "VS-2", "VS-3"}) v.store(id, "rolling_5");
  const std::string two = read_text_file(v.folder / "cert_VS-2.json");
  v.store("VS-4", "rolling_5");
  v.store("VS-5", "rolling_5");
  v.store("VS-6", "rolling_5");  // prunes VS-1
  EXPECT_TRUE(delete_certificate(v.vault, v.folder, "VS-2"));
  EXPECT_FALSE(delete_certificate(v.vault, v.folder, "VS-2"));  // no file left: nothing to record
  EXPECT_EQ(purge_certificates(v.vault, v.folder), 4u);

  const std::vector<VaultLogEntry> entries = v.entries();
  EXPECT_EQ(events_of(entries),
            "stored:VS-1 stored:VS-2 stored:VS-3 stored:VS-4 stored:VS-5 stored:VS-6 pruned:VS-1 deleted:VS-2 "
            "purged:VS-3 purged:VS-4 purged:VS-5 purged:VS-6 ");
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries[1].file_sha256, sha256_hex(two));
  EXPECT_EQ(entries[7].file_sha256, sha256_hex(two));
  EXPECT_TRUE(entries[7].is_signed);
  const std::string text = read_text_file(v.vault.log.log_file);
  const std::vector<std::string_view> lines = split_log_lines(text);
  EXPECT_EQ(entries[0].previous_sha256, kGenesisHash);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].sequence, i + 1);
    EXPECT_EQ(entries[i].previous_sha256, sha256_hex(lines[i - 1])) << i;
  }
  const StoredCheckpoint checkpoint = read_checkpoint(v.vault.log.checkpoint_file);
  ASSERT_TRUE(checkpoint.checkpoint.has_value());
  EXPECT_EQ(checkpoint.checkpoint->size, 12u);
  EXPECT_EQ(checkpoint.checkpoint->head, sha256_hex(lines.back()));
  EXPECT_EQ(checkpoint.checkpoint->key_fingerprint, v.vault.signing_key->fingerprint());
  EXPECT_TRUE(v.vault.signing_key->verify(checkpoint.text, checkpoint.signature));
  EXPECT_EQ(fs::status(v.vault.log.log_file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(v.verify().is_complete) << testing::gap_texts(v.verify()).front();
}

// A vault older than its log: the log begins with every file there, oldest first, and
// the next start continues it rather than beginning again.
TEST(VaultLog, BeginsWithTheFilesOfAnOlderVault) {
  LoggedVault v;
  v.vault.log.log_file.clear();  // stored before the log existed
  for (const char* id : {"VS-b", "VS-a", "VS-c"}) v.store(id);
  const auto base = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  int order = 0;
  for (const char* id : {"VS-c", "VS-a", "VS-b"}) {
    ASSERT_TRUE(platform::set_file_write_time(v.folder / certificate_file_name(id), base + std::chrono::seconds(++order))
                    .is_ok());
  }
  fs::remove(v.folder / "cert_VS-b.json.sig");  // an unsigned one among them

  CertificateVault started;
  started.signing_key = v.vault.signing_key;
  started.log.log_file = v.temp.path() / "vault_log.jsonl";
  started.log.checkpoint_file = v.temp.path() / "vault_checkpoint.json";
  load_vault(started, v.folder);
  v.vault = std::move(started);
  std::vector<VaultLogEntry> entries = v.entries();
  EXPECT_EQ(events_of(entries), "present:VS-c present:VS-a present:VS-b ");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].file_sha256, sha256_hex(read_text_file(v.folder / "cert_VS-b.json")));
  EXPECT_FALSE(entries[2].is_signed);
  EXPECT_TRUE(entries[0].is_signed);
  EXPECT_TRUE(v.verify().is_complete);

  load_vault(v.vault, v.folder);  // the next start
  v.store("VS-d");
  EXPECT_EQ(events_of(v.entries()), "present:VS-c present:VS-a present:VS-b stored:VS-d ");
  EXPECT_TRUE(v.verify().is_complete);
}

// Nothing is removed that the log could not record; a stored certificate stays stored.
TEST(VaultLog, AnUnwritableLogRemovesNothing) {
  LoggedVault v;
  v.store("VS-1");
  v.store("VS-2");
  fs::remove(v.vault.log.log_file);
  fs::create_directory(v.vault.log.log_file);  // appends now fail

  EXPECT_FALSE(delete_certificate(v.vault, v.folder, "VS-1"));
  EXPECT_EQ(purge_certificates(v.vault, v.folder), 0u);
  EXPECT_TRUE(fs::exists(v.folder / "cert_VS-1.json"));
  EXPECT_TRUE(fs::exists(v.folder / "cert_VS-2.json"));
  EXPECT_EQ(v.vault.history.size(), 2u);

  EXPECT_TRUE(store_certificate(v.vault, v.folder, sample_certificate("VS-3"), "rolling_5"));
  EXPECT_TRUE(fs::exists(v.folder / "cert_VS-3.json"));
  EXPECT_NE(v.vault.certificate_warning.find("vault log could not record"), std::string::npos)
      << v.vault.certificate_warning;
}

// The program never signs over a log it finds cut: the old checkpoint keeps telling,
// even after later appends.
TEST(VaultLog, ACutLogIsNeverSignedAgain) {
  LoggedVault v;
  for (const char* id : {"VS-1", "VS-2", "VS-3"}) v.store(id);
  const std::string text = read_text_file(v.vault.log.log_file);
  write_text_file(v.vault.log.log_file, text.substr(0, text.rfind('\n', text.size() - 2) + 1));
  const std::string checkpoint = read_text_file(v.vault.log.checkpoint_file);

  load_vault(v.vault, v.folder);
  EXPECT_FALSE(v.vault.log.may_sign);
  v.store("VS-4");
  EXPECT_EQ(events_of(v.entries()), "stored:VS-1 stored:VS-2 stored:VS-4 ");
  EXPECT_EQ(read_text_file(v.vault.log.checkpoint_file), checkpoint);
  EXPECT_FALSE(v.verify().is_complete);
}

// A crash in the middle of an append leaves a line cut short: the next start ends it
// before appending, so the damage stays that one line and the chain goes on after it.
TEST(VaultLog, ALineCutShortStaysOneBadLine) {
  LoggedVault v;
  v.store("VS-1");
  v.store("VS-2");
  const std::string text = read_text_file(v.vault.log.log_file);
  write_text_file(v.vault.log.log_file, text + "{\"seq\":3,\"ti");
  EXPECT_EQ(testing::gap_texts(v.verify()), (std::vector<std::string>{"log: line 3 is cut short",
                                                                     "log: entries 3 to 3 are not covered by the "
                                                                     "signed checkpoint (2 entries)"}));
  load_vault(v.vault, v.folder);
  v.store("VS-3");
  EXPECT_EQ(events_of(v.entries()), "stored:VS-1 stored:VS-2 stored:VS-3 ");
  EXPECT_EQ(v.entries().back().sequence, 4u);
  EXPECT_EQ(testing::gap_texts(v.verify()), (std::vector<std::string>{"log: line 3 is not a log entry"}));
}

}  // namespace
}  // namespace vorn
