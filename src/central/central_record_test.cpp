#include "central/central_record.hpp"

#include <gtest/gtest.h>

#include "app/settings_store.hpp"
#include "central/central_settings.hpp"
#include "central/outbox.hpp"
#include "central/syslog_message.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/vault_checkpoint.hpp"
#include "certificate/vault_test_support.hpp"
#include "platform/platform.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::LoggedVault;
using testing::read_text_file;

TEST(CentralSettings, RefusesWhatLibpqOrTheSenderWouldMisread) {
  const struct {
    const char* section;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {R"({})", ""},
      {R"({"postgresql":{"enabled":true,"host":"/run/pg","dbname":"audit","user":"vorn"}})", ""},
      {R"({"postgresql":{"enabled":true,"host":"db.example.org","port":6432,"dbname":"a","user":"u",
           "sslmode":"verify-full","ca_file":"/etc/ca.pem","cert_file":"/c.pem","key_file":"/k.pem"}})", ""},
      {R"({"postgresql":{"enabled":false,"host":"x y"}})", ""},  // off: not checked further
      {R"({"postgresql":{"enabled":true,"host":"db host=evil","dbname":"a","user":"u"}})", "postgresql.host"},
      {R"({"postgresql":{"enabled":true,"host":"db","dbname":"","user":"u"}})", "postgresql.dbname"},
      {R"({"postgresql":{"enabled":true,"host":"db","dbname":"a\nb","user":"u"}})", "postgresql.dbname"},
      {R"({"postgresql":{"enabled":true,"host":"db","dbname":"a","user":""}})", "postgresql.user"},
      {R"({"postgresql":{"port":0}})", "postgresql.port"},
      {R"({"postgresql":{"port":65536}})", "postgresql.port"},
      {R"({"postgresql":{"port":"5432"}})", "postgresql.port"},
      {R"({"postgresql":{"sslmode":"verify-full sslrootcert=/x"}})", "postgresql.sslmode"},
      {R"({"postgresql":{"ca_file":"relative.pem"}})", "postgresql.ca_file"},
      {R"({"postgresql":{"cert_file":"/c.pem"}})", "key file"},
      {R"({"postgresql":{"enabled":"yes"}})", "postgresql.enabled"},
      {R"({"postgresql":[]})", "central_record.postgresql must be an object"},
      {R"({"syslog":{"enabled":true,"host":"siem.example.org","port":6514,"transport":"tls"}})", ""},
      {R"({"syslog":{"enabled":true,"host":"","transport":"tcp"}})", "syslog.host"},
      {R"({"syslog":{"enabled":true,"host":"/tmp/sock","transport":"tcp"}})", "syslog.host"},
      {R"({"syslog":{"transport":"udp"}})", "syslog.transport"},
      {R"([])", "central_record must be an object"},
  };
  for (const auto& c : cases) {
    const Json document = Json{{"central_record", Json::parse(c.section)}};
    const Result<CentralRecordSettings> read = read_central_record_settings(document);
    if (std::string(c.refusal).empty()) {
      EXPECT_TRUE(read.is_ok()) << c.section << ": " << read.status().message();
    } else {
      ASSERT_FALSE(read.is_ok()) << c.section;
      EXPECT_NE(read.status().message().find(c.refusal), std::string::npos) << c.section << ": "
                                                                            << read.status().message();
    }
  }
  const CentralRecordSettings defaults = read_central_record_settings(Json::object()).value();
  EXPECT_FALSE(defaults.postgresql.is_enabled);
  EXPECT_FALSE(defaults.syslog.is_enabled);
  EXPECT_TRUE(read_central_record_settings(Json{{"central_record", default_central_record_section()}}).is_ok());
}

OutboxRecord sample_record() {
  OutboxRecord record;
  record.receiver = kSyslogReceiver;
  record.sequence = 12;
  record.installation = "host one";
  record.log_line = vault_log_line({12, "2027-01-03T03:55:05Z", VaultEvent::kStored, "VS-12", std::string(64, 'a'),
                                    true, std::string(64, 'b')});
  record.certificate_text = std::string("{\"x\":\"\xc3\xa9\"}\r\n") + std::string(1, '\0') + "tail";
  record.certificate_signature = "c2ln";
  record.outcome = "Done] \"quoted\" \\ end\n";
  record.items = 3;
  record.items_failed = 1;
  record.checkpoint_text = checkpoint_text({12, std::string(64, 'c'), "2027-01-03T03:55:05Z", std::string(64, 'd')});
  record.checkpoint_signature = std::string("\x00\xff\x01", 3);
  return record;
}

TEST(Outbox, RecordsKeepTheirBytesAndListInSendingOrder) {
  const OutboxRecord record = sample_record();
  const std::optional<OutboxRecord> read = parse_outbox_record(outbox_record_text(record));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->certificate_text, record.certificate_text);
  EXPECT_EQ(read->checkpoint_signature, record.checkpoint_signature);
  EXPECT_EQ(read->log_line, record.log_line);
  EXPECT_EQ(outbox_record_text(*read), outbox_record_text(record));
  EXPECT_FALSE(parse_outbox_record(R"({"format":"vorn-outbox/1","seq":1})").has_value());
  EXPECT_FALSE(parse_outbox_record(R"({"format":3,"seq":1})").has_value());  // a damaged file: no throw
  std::string huge = outbox_record_text(record);
  huge.replace(huge.find("\"seq\":12"), 8, "\"seq\":1e122");
  EXPECT_FALSE(parse_outbox_record(huge).has_value());  // no whole number to convert to

  testing::TempFolder temp;
  const fs::path outbox = temp.path() / "outbox";
  for (std::uint64_t sequence : {10, 9, 100, 2}) {
    OutboxRecord copy = record;
    copy.sequence = sequence;
    ASSERT_TRUE(write_outbox_record(outbox, copy).is_ok());
  }
  testing::write_text_file(outbox / (outbox_file_name(kSyslogReceiver, 1) + ".tmp-abcdefgh1234"), "cut");
  testing::write_text_file(outbox / outbox_file_name(kPostgresReceiver, 5), "other receiver");
  std::vector<std::uint64_t> order;
  for (const WaitingRecord& waiting : list_waiting(outbox, kSyslogReceiver, 3)) order.push_back(waiting.sequence);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 9, 10}));
  EXPECT_EQ(count_waiting(outbox, kSyslogReceiver), 4u);
  EXPECT_EQ(fs::status(outbox / outbox_file_name(kSyslogReceiver, 2)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SyslogMessage, OneRfc5424EventWhoseTextCannotBreakItsFrame) {
  const std::string event = syslog_event(sample_record());
  // A failed item makes it a warning (facility 13, severity 4).
  EXPECT_EQ(event.substr(0, 60), "<108>1 2027-01-03T03:55:05Z hostone vorn-shredder - stored [");
  EXPECT_NE(event.find("[vorn@32473 seq=\"12\" event=\"stored\" certificate_id=\"VS-12\""), std::string::npos);
  EXPECT_NE(event.find("outcome=\"Done\\] \\\"quoted\\\" \\\\ end\""), std::string::npos) << event;
  EXPECT_NE(event.find("checkpoint_head=\"" + std::string(64, 'c') + "\" checkpoint_size=\"12\""), std::string::npos);
  EXPECT_EQ(event.find('\n'), std::string::npos);
  EXPECT_NE(event.find("] certificate VS-12 stored: Done] \"quoted\" \\ end?, 3 items, 1 failed; sha256 "),
            std::string::npos)
      << event;
  const std::string frame = octet_counted_frame(event);
  EXPECT_EQ(frame, std::to_string(event.size()) + " " + event);

  OutboxRecord removal = sample_record();
  removal.certificate_text.clear();
  removal.checkpoint_text.clear();
  removal.log_line = vault_log_line({13, "2027-01-03T03:55:06Z", VaultEvent::kDeleted, "VS-12", std::string(64, 'a'),
                                     true, std::string(64, 'e')});
  const std::string deleted = syslog_event(removal);
  EXPECT_EQ(deleted.substr(0, 5), "<109>");
  EXPECT_EQ(deleted.find("outcome="), std::string::npos);
  EXPECT_NE(deleted.find("checkpoint_head=\"" + sha256_hex(removal.log_line) + "\"]"), std::string::npos) << deleted;
}

// Every entry of an append is queued with what it needs, even when the append also
// prunes: the pruned file is gone once the vault is done, its stored copy is not.
TEST(CentralRecord, QueuesEachEntryWithItsFileAndTheCheckpoint) {
  LoggedVault logged;
  const fs::path app_data = logged.temp.path() / "app";
  Json settings = Json::object();
  settings["central_record"] = default_central_record_section();
  ASSERT_TRUE(save_settings(app_data, settings));
  CentralRecord central(app_data, {logged.folder, logged.vault.log.log_file, logged.vault.log.checkpoint_file});
  logged.vault.log.on_appended = [&central](const AppendedVaultEntries& appended) { central.on_appended(appended); };
  logged.store("VS-1");
  EXPECT_FALSE(fs::exists(app_data / "outbox"));  // both receivers off: nothing queued
  const std::string first_file = read_text_file(logged.folder / certificate_file_name("VS-1"));

  settings["central_record"]["postgresql"] = {{"enabled", true}, {"host", "/run/pg"}, {"dbname", "a"}, {"user", "u"}};
  ASSERT_TRUE(save_settings(app_data, settings));
  for (const char* id : {"VS-2", "VS-3", "VS-4", "VS-5", "VS-6"}) logged.store(id);
  const std::string kept_file = read_text_file(logged.folder / certificate_file_name("VS-2"));
  logged.store("VS-7", "rolling_5");  // stores VS-7, prunes VS-2 and VS-1
  ASSERT_FALSE(fs::exists(logged.folder / certificate_file_name("VS-2")));

  // VS-1's entry came first, from the log, once the receiver was on.
  const std::vector<WaitingRecord> waiting = list_waiting(app_data / "outbox", kPostgresReceiver, 100);
  ASSERT_EQ(waiting.size(), 9u);
  EXPECT_EQ(central.status().postgresql.waiting, 9u);
  EXPECT_EQ(read_queued_mark(app_data / "outbox", kPostgresReceiver), 9u);
  EXPECT_EQ(count_waiting(app_data / "outbox", kSyslogReceiver), 0u);
  std::vector<OutboxRecord> records;
  for (const WaitingRecord& item : waiting) {
    records.push_back(parse_outbox_record(read_text_file(item.file)).value());
  }
  const std::vector<VaultLogEntry> entries = logged.entries();
  ASSERT_EQ(entries.size(), 9u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].log_line, vault_log_line(entries[i])) << i;
  }
  EXPECT_EQ(records[0].certificate_text, first_file);
  EXPECT_TRUE(records[0].checkpoint_text.empty());  // the checkpoint of entry 1 is long replaced
  EXPECT_EQ(records[0].key_fingerprint, logged.vault.signing_key->fingerprint());
  EXPECT_EQ(records[1].certificate_text, kept_file);
  EXPECT_FALSE(records[1].certificate_signature.empty());
  EXPECT_FALSE(records[1].checkpoint_text.empty());  // the checkpoint of its own append
  EXPECT_FALSE(records[6].certificate_text.empty());  // VS-7 stored
  EXPECT_TRUE(records[6].checkpoint_text.empty());    // not its append's last entry
  EXPECT_TRUE(records[7].certificate_text.empty());   // a pruning carries no file
  EXPECT_EQ(records[8].checkpoint_text, read_text_file(logged.vault.log.checkpoint_file));
  EXPECT_EQ(records[8].key_fingerprint, logged.vault.signing_key->fingerprint());
}

}  // namespace
}  // namespace vorn
