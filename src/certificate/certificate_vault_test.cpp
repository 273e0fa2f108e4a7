#include "certificate/certificate_vault.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "certificate/certificate_json.hpp"
#include "certificate/certificate_test_support.hpp"
#include "certificate/certificate_verification.hpp"
#include "certificate/vault_index.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "skip_or_fail.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::sample_certificate;
using testing::TempFolder;
using testing::write_text_file;

std::vector<std::string> history_ids(const CertificateVault& state) {
  std::vector<std::string> ids;
  for (const auto& record : state.history) ids.push_back(record.certificate_id);
  return ids;
}

std::set<std::string> folder_names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The record as its vault file holds it.
std::string stored_text(const fs::path& folder, const std::string& id) {
  const Result<SanitizationCertificate> record = read_stored_certificate(folder, id, nullptr);
  return record.is_ok() ? certificate_file_text(record.value()) : "unreadable: " + record.status().message();
}

// Writes the certificate's file with a chosen last-write time (seconds after a base).
void put_file(const fs::path& folder, const std::string& name, const std::string& text, int seconds) {
  write_text_file(folder / name, text);
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + seconds));
  ASSERT_TRUE(platform::set_file_write_time(folder / name, when).is_ok());
}

std::string file_text_for(const std::string& id) {
  return certificate_file_text(sample_certificate(id));
}

TEST(CertificateVault, LoadsNewestFirstAndSkipsWhatIsNotACertificate) {
  TempFolder temp;
  const fs::path folder = temp.path();
  const std::string valid = file_text_for("VS-valid");
  put_file(folder, "cert_a.json", file_text_for("VS-a"), 10);
  put_file(folder, "cert_b.json", file_text_for("VS-b"), 20);
  put_file(folder, "cert_c.json", file_text_for("VS-c"), 15);
  put_file(folder, "notes.txt", valid, 30);
  put_file(folder, "CERT_1.JSON", valid, 30);
  put_file(folder, "cert_bad.json", "not json", 30);
  put_file(folder, "cert_trailing.json", valid + "\n}", 30);
  put_file(folder, "cert_cut.json", valid.substr(0, valid.size() / 2), 30);
  put_file(folder, "cert_other.json", R"({"certificate_id": "VS-x"})", 30);
  put_file(folder, "cert_\xFF.json", valid, 30);  // not UTF-8
  fs::create_directory(folder / "cert_dir.json");

  CertificateVault state;
  load_vault(state, folder);
  EXPECT_EQ(history_ids(state), (std::vector<std::string>{"VS-b", "VS-c", "VS-a"}));
  ASSERT_TRUE(state.last_certificate.has_value());
  EXPECT_EQ(state.last_certificate->certificate_id, "VS-b");
  // Skipped files are left alone.
  EXPECT_TRUE(fs::exists(folder / "cert_bad.json"));
}

TEST(CertificateVault, EqualTimesKeepTheListingOrder) {
  TempFolder temp;
  for (int i = 0; i < 8; ++i)
    put_file(temp.path(), "cert_" + std::to_string(i) + ".json", file_text_for("VS-" + std::to_string(i)), 5);
  put_file(temp.path(), "cert_new.json", file_text_for("VS-new"), 6);
  std::vector<std::string> expected = {"VS-new"};
  for (const auto& entry : fs::directory_iterator(temp.path())) {  // readdir order
    const std::string name = entry.path().filename().string();
    if (name != "cert_new.json") expected.push_back("VS-" + name.substr(5, name.size() - 10));
  }
  CertificateVault state;
  load_vault(state, temp.path());
  EXPECT_EQ(history_ids(state), expected);
}

TEST(CertificateVault, FirstRunCreatesTheFolder) {
  TempFolder temp;
  const fs::path folder = temp.path() / "app" / "certificates";
  CertificateVault state;
  load_vault(state, folder);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(state.history.empty());
  EXPECT_FALSE(state.last_certificate.has_value());
}

TEST(CertificateVault, StoreFollowsTheRetentionPolicy) {
  const struct {
    std::string policy;
    int stored_before;
    std::size_t records_after;
    bool is_written;
  } cases[] = {
      {"unlimited", 40, 41, true},  {"", 3, 4, true},           {"Ghost", 3, 4, true},
      {"rolling_10", 12, 13, true}, {"rolling_5", 5, 5, true},  {"rolling_5", 40, 5, true},
      {"rolling_25", 40, 25, true}, {"rolling_25", 3, 4, true}, {"ghost", 3, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy + " after " + std::to_string(c.stored_before));
    TempFolder temp;
    const fs::path folder = temp.path() / "certificates";
    CertificateVault state;
    for (int i = 0; i < c.stored_before; ++i) {
      store_certificate(state, folder, sample_certificate("VS-old-" + std::to_string(i)), "unlimited");
    }
    store_certificate(state, folder, sample_certificate("VS-new"), c.policy);

    ASSERT_TRUE(state.last_certificate.has_value());
    EXPECT_EQ(state.last_certificate->certificate_id, "VS-new");
    EXPECT_EQ(state.history.size(), c.records_after);
    EXPECT_EQ(state.history.front().certificate_id,
              c.is_written ? "VS-new" : "VS-old-" + std::to_string(c.stored_before - 1));
    // The folder holds exactly the files of the history records: the oldest went first.
    std::set<std::string> expected_files;
    for (const auto& id : history_ids(state)) expected_files.insert(certificate_file_name(id));
    EXPECT_EQ(folder_names(folder), expected_files);
    if (c.is_written) {
      EXPECT_EQ(read_text_file(folder / "cert_VS-new.json"), file_text_for("VS-new"));
    }
  }
}

TEST(CertificateVault, StoredFilesLoadBackAfterARestart) {
  TempFolder temp;
  CertificateVault first_run;
  for (const char* id : {"VS-1", "VS-2", "VS-3"}) {
    store_certificate(first_run, temp.path(), sample_certificate(id), "unlimited");
    // Distinct write times, as successive jobs would have.
    ASSERT_TRUE(
        platform::set_file_write_time(temp.path() / certificate_file_name(id),
                                      std::chrono::system_clock::now() + std::chrono::seconds(first_run.history.size()))
            .is_ok());
  }
  CertificateVault second_run;
  load_vault(second_run, temp.path());
  EXPECT_EQ(history_ids(second_run), history_ids(first_run));
  EXPECT_EQ(stored_text(temp.path(), "VS-3"), file_text_for("VS-3"));
}

// A full disk while the file is replaced leaves the previous file whole: the text is
// written beside it and renamed into place only when complete. Needs a small volume.
TEST(CertificateVault, FullDiskNeverLeavesACutShortFile) {
  TempFolder temp;
  const fs::path mount = temp.path() / "small";
  fs::create_directory(mount);
  const std::string mount_command = "mount -t tmpfs -o size=64k vorn_test_tmpfs '" + mount.string() + "' 2>/dev/null";
  if (std::system(mount_command.c_str()) != 0) SKIP_OR_FAIL_IN_CI() << "needs root to mount a 64 KiB tmpfs; skipped";
  struct Unmount {
    fs::path path;
    ~Unmount() {
      (void)std::system(("umount '" + path.string() + "'").c_str());
    }
  } unmount{mount};

  const SanitizationCertificate old = sample_certificate("VS-same");
  CertificateVault state;
  store_certificate(state, mount, old, "unlimited");
  write_text_file(mount / "filler", std::string(256 * 1024, 'x'));  // fills what is left

  SanitizationCertificate big = sample_certificate("VS-same");
  big.items.assign(2000, big.items.front());  // far more than the free space
  store_certificate(state, mount, big, "unlimited");

  EXPECT_EQ(read_text_file(mount / "cert_VS-same.json"), certificate_file_text(old));
  EXPECT_EQ(folder_names(mount), (std::set<std::string>{"cert_VS-same.json", "filler"}));
  // Memory keeps the certificate although its file could not be written, but the
  // history list, which shows what is on disk, does not claim it.
  EXPECT_EQ(state.history.front().total_items, old.total_items);
  EXPECT_EQ(stored_text(mount, "VS-same"), certificate_file_text(old));
  ASSERT_EQ(state.unstored.size(), 1u);
  EXPECT_EQ(state.unstored.front().items.size(), 2000u);
  EXPECT_EQ(state.last_certificate->items.size(), 2000u);
  EXPECT_FALSE(state.is_last_certificate_stored);
}

// A vault folder that cannot take files (a plain file stands in its place, which
// stops root too) until the fixture puts the folder back.
struct BlockedVault {
  fs::path folder;
  fs::path aside;
  void block() {
    fs::rename(folder, aside);
    write_text_file(folder, "");
  }
  void unblock() {
    fs::remove(folder);
    fs::rename(aside, folder);
  }
};

TEST(CertificateVault, UnwritableCertificateIsKeptCopiedAndStoredLater) {
  TempFolder temp;
  BlockedVault vault{temp.path() / "certificates", temp.path() / "aside"};
  const PendingCopyPlaces pending{temp.path() / "pending", "vorn-vault-test-unused"};
  CertificateVault state;
  for (int i = 0; i < 5; ++i) store_certificate(state, vault.folder, sample_certificate("VS-old-" + std::to_string(i)), "rolling_5", pending);
  const std::vector<std::string> old = history_ids(state);

  vault.block();
  for (const char* id : {"VS-new-1", "VS-new-2"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(store_certificate(state, vault.folder, sample_certificate(id), "rolling_5", pending));
    EXPECT_EQ(history_ids(state), old);  // nothing claimed, nothing pruned
    EXPECT_EQ(state.last_certificate->certificate_id, id);
    EXPECT_FALSE(state.is_last_certificate_stored);
    EXPECT_NE(state.certificate_warning.find("could not be stored"), std::string::npos);
    EXPECT_NE(state.certificate_warning.find((temp.path() / "pending").string()), std::string::npos);
    EXPECT_EQ(find_certificate(state, std::string_view("VS-new-1"))->certificate_id, "VS-new-1");
  }
  EXPECT_EQ(folder_names(temp.path() / "pending"),
            (std::set<std::string>{"cert_VS-new-1.json", "cert_VS-new-2.json"}));
  EXPECT_EQ(read_text_file(temp.path() / "pending" / "cert_VS-new-1.json"), file_text_for("VS-new-1"));

  // The next job, with space back, stores the waiting ones first, then prunes.
  vault.unblock();
  EXPECT_TRUE(store_certificate(state, vault.folder, sample_certificate("VS-new-3"), "rolling_5", pending));
  EXPECT_EQ(history_ids(state),
            (std::vector<std::string>{"VS-new-3", "VS-new-2", "VS-new-1", old[0], old[1]}));
  EXPECT_TRUE(state.unstored.empty());
  EXPECT_TRUE(state.is_last_certificate_stored);
  EXPECT_EQ(state.certificate_warning, "");
  EXPECT_EQ(folder_names(temp.path() / "pending"), std::set<std::string>{});
  std::set<std::string> expected_files;
  for (const auto& id : history_ids(state)) expected_files.insert(certificate_file_name(id));
  EXPECT_EQ(folder_names(vault.folder), expected_files);
}

// A job writes its record's files before it takes the vault; storing then renames
// them. The records that waited are written at that store too, after the new one was
// prepared, yet the new one stays newest, now and at the next start.
TEST(CertificateVault, PrewrittenFilesAreRenamedIntoPlaceNewestFirst) {
  TempFolder temp;
  BlockedVault vault{temp.path() / "certificates", temp.path() / "aside"};
  const PendingCopyPlaces pending{temp.path() / "pending", "vorn-vault-test-unused"};
  Result<Ed25519Key> key = Ed25519Key::generate();
  ASSERT_TRUE(key.is_ok());
  CertificateVault state;
  state.signing_key = std::make_shared<const Ed25519Key>(std::move(key).value());
  fs::create_directories(vault.folder);
  vault.block();
  for (const char* id : {"VS-wait-1", "VS-wait-2"}) {
    store_certificate(state, vault.folder, sample_certificate(id), "unlimited", pending);
  }
  ASSERT_EQ(state.unstored.size(), 2u);
  vault.unblock();

  RenderedCertificate rendered = render_for_vault(sample_certificate("VS-new"), state.signing_key.get());
  prewrite_vault_files(vault.folder, rendered);
  ASSERT_EQ(rendered.prepared.size(), 2u);  // the signature, then the file
  EXPECT_EQ(folder_names(vault.folder).size(), 2u);
  const std::string signature = rendered.certificate.signature;
  EXPECT_TRUE(store_certificate(state, vault.folder, std::move(rendered), "unlimited", pending));

  EXPECT_EQ(history_ids(state), (std::vector<std::string>{"VS-new", "VS-wait-2", "VS-wait-1"}));
  EXPECT_TRUE(state.is_last_certificate_stored);
  EXPECT_EQ(read_text_file(vault.folder / "cert_VS-new.json"), file_text_for("VS-new"));
  EXPECT_EQ(read_text_file(vault.folder / "cert_VS-new.json.sig"), signature + "\n");
  std::set<std::string> expected;
  for (const char* id : {"VS-new", "VS-wait-1", "VS-wait-2"}) {
    expected.insert(certificate_file_name(id));
    expected.insert(certificate_file_name(id) + ".sig");
  }
  EXPECT_EQ(folder_names(vault.folder), expected);  // no temporary left

  CertificateVault next_start;
  load_vault(next_start, vault.folder);
  EXPECT_EQ(history_ids(next_start), history_ids(state));
}

// A record prepared from its items is held nowhere but its prepared file: when the
// rename into the vault fails, the whole record is read back from it, kept unstored with
// a pending copy, and stored whole at the next try.
TEST(CertificateVault, RecordPreparedFromItemsSurvivesAFailedRename) {
  TempFolder temp;
  BlockedVault vault{temp.path() / "certificates", temp.path() / "aside"};
  const PendingCopyPlaces pending{temp.path() / "pending", "vorn-vault-test-unused"};
  CertificateVault state;
  state.signing_key = std::make_shared<const Ed25519Key>(Ed25519Key::generate().value());
  const SanitizationCertificate whole = sample_certificate("VS-big");
  ASSERT_GT(whole.items.size(), 0u);
  fs::create_directories(vault.folder);
  Result<RenderedCertificate> prepared = prepare_vault_files_from_items(
      vault.folder, whole, whole.items.size(), [&whole](std::size_t i) { return whole.items[i]; },
      state.signing_key.get());
  ASSERT_TRUE(prepared.is_ok());
  const std::string signature = prepared.value().certificate.signature;
  vault.block();  // after the files were written, before their rename

  EXPECT_TRUE(store_certificate(state, vault.folder, std::move(prepared).value(), "unlimited", pending));
  EXPECT_FALSE(state.is_last_certificate_stored);
  ASSERT_EQ(state.unstored.size(), 1u);
  EXPECT_EQ(state.unstored[0].items, whole.items);
  EXPECT_EQ(state.unstored[0].signature, signature);
  ASSERT_TRUE(state.last_certificate.has_value());
  EXPECT_FALSE(state.last_certificate->is_summary);
  EXPECT_EQ(read_text_file(pending.folder / "cert_VS-big.json"), file_text_for("VS-big"));

  vault.unblock();
  EXPECT_EQ(store_unstored_certificates(state, vault.folder, "unlimited", pending), 0u);
  EXPECT_EQ(read_text_file(vault.folder / "cert_VS-big.json"), file_text_for("VS-big"));
  EXPECT_EQ(read_text_file(vault.folder / "cert_VS-big.json.sig"), signature + "\n");
}

TEST(CertificateVault, PendingCopiesAreStoredAtTheNextStart) {
  TempFolder temp;
  BlockedVault vault{temp.path() / "certificates", temp.path() / "aside"};
  // The pending folder is blocked too, as on a full volume: the copy goes to the temp folder.
  write_text_file(temp.path() / "pending", "");
  const std::string temp_name = "vorn-vault-test-" + temp.path().filename().string();
  const PendingCopyPlaces pending{temp.path() / "pending", temp_name};
  const fs::path temp_copies = platform::temp_folder() / temp_name;
  struct Cleanup {
    fs::path path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{temp_copies};

  CertificateVault first_run;
  store_certificate(first_run, vault.folder, sample_certificate("VS-a"), "rolling_5", pending);
  vault.block();
  store_certificate(first_run, vault.folder, sample_certificate("VS-b"), "rolling_5", pending);
  EXPECT_EQ(folder_names(temp_copies), std::set<std::string>{"cert_VS-b.json"});
  EXPECT_EQ(fs::status(temp_copies).permissions() & fs::perms::all, fs::perms::owner_all);

  // A start while the vault is still blocked keeps the copy and says so.
  CertificateVault blocked_run;
  load_vault(blocked_run, vault.folder);
  recover_pending_certificates(blocked_run, vault.folder, "rolling_5", pending);
  EXPECT_EQ(blocked_run.unstored.size(), 1u);
  EXPECT_NE(blocked_run.certificate_warning, "");
  EXPECT_EQ(folder_names(temp_copies), std::set<std::string>{"cert_VS-b.json"});

  vault.unblock();
  CertificateVault second_run;
  load_vault(second_run, vault.folder);
  recover_pending_certificates(second_run, vault.folder, "rolling_5", pending);
  EXPECT_EQ(history_ids(second_run), (std::vector<std::string>{"VS-b", "VS-a"}));
  EXPECT_EQ(second_run.last_certificate->certificate_id, "VS-b");
  EXPECT_TRUE(second_run.unstored.empty());
  EXPECT_EQ(folder_names(temp_copies), std::set<std::string>{});
  EXPECT_EQ(read_text_file(vault.folder / "cert_VS-b.json"), file_text_for("VS-b"));
}

TEST(CertificateVault, FilesAreTheOwnersAlone) {
  TempFolder temp;
  CertificateVault state;
  store_certificate(state, temp.path() / "new" / "certificates", sample_certificate("VS-1"), "unlimited");
  EXPECT_EQ(fs::status(temp.path() / "new").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp.path() / "new" / "certificates").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp.path() / "new" / "certificates" / "cert_VS-1.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CertificateVault, FindPrefersTheHistoryThenTheLastCertificate) {
  CertificateVault state;
  EXPECT_FALSE(find_certificate(state, std::nullopt).has_value());
  EXPECT_FALSE(find_certificate(state, "VS-1").has_value());
  state.history = {sample_certificate("VS-2"), sample_certificate("VS-1"), sample_certificate("VS-1")};
  state.history[1].operator_name = "first";
  state.last_certificate = sample_certificate("VS-last");
  const struct {
    std::optional<std::string_view> id;
    const char* found;
  } cases[] = {{std::nullopt, "VS-last"}, {"VS-1", "VS-1"}, {"VS-2", "VS-2"},
               {"vs-2", "VS-last"},       {"", "VS-last"},  {"VS-%31", "VS-last"}};
  for (const auto& c : cases) {
    const auto found = find_certificate(state, c.id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->certificate_id, c.found) << (c.id ? *c.id : "none");
  }
  EXPECT_EQ(find_certificate(state, "VS-1")->operator_name, "first");
  EXPECT_EQ(list_certificates(state).size(), 3u);
}

// Each hostile id names a file that the fixture really created, so a missing check
// would show as a deleted file.
TEST(CertificateVault, DeleteRefusesIdsThatAreNotIdentifiers) {
  TempFolder temp;
  const fs::path folder = temp.path() / "certificates";
  fs::create_directories(folder / "cert_..");
  fs::create_directories(folder / "cert_" / "etc");
  fs::create_directories(folder / "cert_a");
  write_text_file(temp.path() / "x.json", "outside");
  write_text_file(folder / "cert_.." / "x.json", "victim");
  write_text_file(folder / "cert_" / "etc" / "passwd.json", "victim");
  write_text_file(folder / "cert_a" / "b.json", "victim");
  write_text_file(folder / "cert_a.b.json", "victim");
  write_text_file(folder / "cert_.json", "victim");
  const std::vector<std::string> hostile = {
      "../x",        "/etc/passwd",           "", "a/b", "a\\b", "a.b", "..", "VS-1 ", "VS-1\n",
      "caf\xC3\xA9", std::string("VS\0-1", 5)};
  CertificateVault state;
  for (const auto& id : hostile) state.history.push_back(sample_certificate(id));
  state.last_certificate = sample_certificate("../x");
  for (const auto& id : hostile) {
    EXPECT_FALSE(is_valid_certificate_id(id)) << id;
    EXPECT_FALSE(delete_certificate(state, folder, id)) << id;
  }
  EXPECT_EQ(state.history.size(), hostile.size());
  EXPECT_TRUE(state.last_certificate.has_value());
  for (const fs::path& file :
       {temp.path() / "x.json", folder / "cert_.." / "x.json", folder / "cert_" / "etc" / "passwd.json",
        folder / "cert_a" / "b.json", folder / "cert_a.b.json", folder / "cert_.json"}) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  // Pruning never names a file from such an id either.
  store_certificate(state, folder, sample_certificate("VS-new"), "rolling_5");
  EXPECT_TRUE(fs::exists(temp.path() / "x.json"));
  EXPECT_TRUE(fs::exists(folder / "cert_.." / "x.json"));
}

TEST(CertificateVault, DeleteRemovesFileAndEveryRecordOfTheId) {
  TempFolder temp;
  const fs::path folder = temp.path();
  CertificateVault state;
  for (const char* id : {"VS-a", "VS-b", "VS-a"}) state.history.push_back(sample_certificate(id));
  state.last_certificate = sample_certificate("VS-a");
  write_text_file(folder / "cert_VS-a.json", "x");
  write_text_file(folder / "cert_VS-file-only.json", "x");
  write_text_file(folder / "cert_VS-b.json", "x");

  EXPECT_TRUE(delete_certificate(state, folder, "VS-a"));
  EXPECT_EQ(history_ids(state), std::vector<std::string>{"VS-b"});
  EXPECT_FALSE(state.last_certificate.has_value());
  EXPECT_FALSE(delete_certificate(state, folder, "VS-file-only"));  // a file, no record
  state.history.push_back(sample_certificate("VS-record-only"));
  EXPECT_TRUE(delete_certificate(state, folder, "VS-record-only"));  // a record, no file
  EXPECT_EQ(folder_names(folder), std::set<std::string>{"cert_VS-b.json"});
  EXPECT_EQ(history_ids(state), std::vector<std::string>{"VS-b"});
}

TEST(CertificateVault, PurgeDeletesOnlyCertificateFiles) {
  TempFolder temp;
  const fs::path folder = temp.path();
  for (const char* name : {"cert_1.json", "cert_2.json", "notes.txt", "cert_1.JSON", "readme.txt", "cert_3.json.tmp"}) {
    write_text_file(folder / name, "x");
  }
  fs::create_directory(folder / "cert_dir.json");  // cannot be deleted as a file: not counted
  CertificateVault state;
  state.history = {sample_certificate("VS-1")};
  state.last_certificate = sample_certificate("VS-1");

  EXPECT_EQ(purge_certificates(state, folder), 2u);
  EXPECT_EQ(folder_names(folder),
            (std::set<std::string>{"notes.txt", "cert_1.JSON", "readme.txt", "cert_3.json.tmp", "cert_dir.json"}));
  EXPECT_TRUE(state.history.empty());
  EXPECT_FALSE(state.last_certificate.has_value());
  // A folder that did not exist counts 0 and is created.
  EXPECT_EQ(purge_certificates(state, temp.path() / "new"), 0u);
  EXPECT_TRUE(fs::is_directory(temp.path() / "new"));
}

// Memory holds summaries only; the files hold the items and the signature, and a
// start reads the summaries of unchanged files from the index, not from the files.
TEST(CertificateVault, HistoryHoldsSummariesAndTheIndexSparesReadingFiles) {
  TempFolder temp;
  const fs::path folder = temp.path() / "certificates";
  const fs::path index_file = temp.path() / "vault_index.json";
  SanitizationCertificate big = sample_certificate("VS-big");
  big.items.assign(500, big.items.front());
  CertificateVault first_run;
  first_run.index_file = index_file;
  store_certificate(first_run, folder, sample_certificate("VS-small"), "unlimited");
  store_certificate(first_run, folder, big, "unlimited");
  EXPECT_EQ(folder_names(folder), (std::set<std::string>{"cert_VS-big.json", "cert_VS-small.json"}));
  ASSERT_EQ(history_ids(first_run), (std::vector<std::string>{"VS-big", "VS-small"}));
  EXPECT_TRUE(first_run.history.front().is_summary);
  EXPECT_TRUE(first_run.history.front().items.empty());
  EXPECT_EQ(first_run.history.front().total_items, big.total_items);
  EXPECT_TRUE(first_run.last_certificate->is_summary);
  EXPECT_EQ(stored_text(folder, "VS-big"), certificate_file_text(big));

  // What the index says wins for a file it still describes ...
  const VaultIndex index = read_vault_index(index_file);
  ASSERT_EQ(index.size(), 2u);
  VaultIndex changed = index;
  changed.at("cert_VS-small.json").summary.operator_name = "from the index";
  changed.at("cert_VS-big.json").summary.operator_name = "from the index";
  write_vault_index(index_file, changed);
  // ... not for a file replaced since (a new inode, whatever its time and length).
  const std::string small_text = read_text_file(folder / "cert_VS-small.json");
  fs::remove(folder / "cert_VS-small.json");
  write_text_file(folder / "cert_VS-small.json", small_text);
  CertificateVault second_run;
  second_run.index_file = index_file;
  load_vault(second_run, folder);
  for (const SanitizationCertificate& record : second_run.history) {
    SCOPED_TRACE(record.certificate_id);
    EXPECT_TRUE(record.is_summary);
    EXPECT_EQ(record.operator_name, record.certificate_id == "VS-big" ? "from the index" : "ann");
  }
  // The index now describes the replaced file again.
  EXPECT_TRUE(index_matches(read_vault_index(index_file).at("cert_VS-small.json"),
                            [&] {
                              const auto listed = platform::list_folder_with_write_times(folder);
                              for (const auto& entry : listed.value()) {
                                if (entry.name == "cert_VS-small.json") return entry;
                              }
                              return platform::FolderEntry{};
                            }()));

  // A damaged index costs time only.
  for (const char* damage : {"", "{", "[]", R"({"format": 2, "files": {}})", R"({"format": 1, "files": {"cert_VS-big.json": 1}})"}) {
    SCOPED_TRACE(damage);
    write_text_file(index_file, damage);
    CertificateVault run;
    run.index_file = index_file;
    load_vault(run, folder);
    EXPECT_EQ(history_ids(run).size(), 2u);
    EXPECT_EQ(run.history.front().operator_name, "ann");
    EXPECT_EQ(read_vault_index(index_file).size(), 2u);
  }
  // Deleting a record drops it from the index; purging removes the index.
  EXPECT_TRUE(delete_certificate(first_run, folder, "VS-small"));
  EXPECT_EQ(read_vault_index(index_file).size(), 1u);
  purge_certificates(first_run, folder);
  EXPECT_FALSE(fs::exists(index_file));
}

// A Windows volume's statement of what it retains is a member like any other: stored,
// signed, summarised in the index and read back after a restart; changing one word of
// it breaks the signature, while a record that never had it still verifies.
TEST(CertificateVault, RetainedCopiesAreSignedIndexedAndReadBack) {
  TempFolder temp;
  const fs::path folder = temp.path() / "certificates";
  const auto key = std::make_shared<const Ed25519Key>(Ed25519Key::generate().value());
  const std::vector<KnownKey> keys = {{"this installation", key.get()}};
  const auto sealed = [](SanitizationCertificate c) {
    c.integrity_seal_sha256 = integrity_seal(c.certificate_id, c.sanitization_status, c.total_items, c.total_bytes);
    return c;
  };
  SanitizationCertificate windows = sealed(sample_certificate("VS-windows"));
  windows.filesystem = "NTFS";
  windows.mount_point = "C:\\";
  windows.retained_copies = RetainedCopiesRecord{"C:\\", "none", "not checked: needs administrator rights"};
  CertificateVault vault;
  vault.signing_key = key;
  vault.index_file = temp.path() / "vault_index.json";
  ASSERT_TRUE(store_certificate(vault, folder, windows, "unlimited"));
  ASSERT_TRUE(store_certificate(vault, folder, sealed(sample_certificate("VS-old")), "unlimited"));

  const auto report_of = [&](const std::string& id, const std::string& file_text) {
    const std::string signature = read_text_file(folder / (certificate_file_name(id) + ".sig"));
    return verify_certificate(file_text, signature.substr(0, signature.find('\n')), keys);
  };
  const std::string text = read_text_file(folder / certificate_file_name("VS-windows"));
  EXPECT_NE(text.find("\"change_journal\": \"not checked: needs administrator rights\""), std::string::npos);
  const VerificationReport report = report_of("VS-windows", text);
  for (const VerificationCheck& check : report.checks) EXPECT_TRUE(check.passed) << check.name << ": " << check.detail;
  ASSERT_TRUE(report.record.has_value());
  EXPECT_EQ((*report.record)["retained_copies"]["shadow_copies"], "none");
  EXPECT_TRUE(report_of("VS-old", read_text_file(folder / certificate_file_name("VS-old"))).is_valid);

  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"\"shadow_copies\": \"none\"", "\"shadow_copies\": \"nonE\""},
           {"\"volume\": \"C:\\\\\"\n", "\"volume\": \"D:\\\\\"\n"},
           {"\n  \"retained_copies\"", "\n  \"retained_copies_\""}}) {
    SCOPED_TRACE(to);
    std::string altered = text;
    ASSERT_NE(altered.find(from), std::string::npos);
    altered.replace(altered.find(from), from.size(), to);
    const VerificationReport forged = report_of("VS-windows", altered);
    EXPECT_FALSE(forged.is_valid);
    EXPECT_EQ(forged.checks.front().name, "Signature");
    EXPECT_FALSE(forged.checks.front().passed);
  }

  // Summaries from the files, then from the index the first load wrote: both keep it.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    CertificateVault restarted;
    restarted.signing_key = key;
    restarted.index_file = vault.index_file;
    load_vault(restarted, folder);
    const std::optional<SanitizationCertificate> found = find_certificate(restarted, "VS-windows");
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->retained_copies.has_value());
    EXPECT_EQ(found->retained_copies->change_journal, "not checked: needs administrator rights");
    const std::optional<SanitizationCertificate> old = find_certificate(restarted, "VS-old");
    ASSERT_TRUE(old.has_value());
    EXPECT_FALSE(old->retained_copies.has_value());
  }
  EXPECT_EQ(stored_text(folder, "VS-windows"), text);
}

}  // namespace
}  // namespace vorn
