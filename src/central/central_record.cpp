// Queueing into the outbox and the sender thread.
#include "central/central_record.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "app/settings_store.hpp"
#include "central/central_password.hpp"
#include "central/central_settings.hpp"
#include "central/outbox.hpp"
#include "central/outbox_feed.hpp"
#include "central/postgres_client.hpp"
#include "central/syslog_client.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace {

constexpr std::size_t kBatchSize = 100;
constexpr std::chrono::seconds kFirstBackoff{1};
constexpr std::chrono::seconds kLongestBackoff{300};
// Settings changed in the console take effect within this while nothing else wakes us.
constexpr std::chrono::seconds kIdleWake{5};

// The name records carry, as a certificate's host line has it.
std::string installation_name() {
  if (auto name = platform::environment_text("COMPUTERNAME"); name && !name->empty()) return *name;
  if (auto name = platform::host_name(); name && !name->empty()) return *name;
  return "WORKSTATION";
}

// What the settings say of one receiver, as text to compare.
std::string receiver_settings_text(const Json& document, const char* name) {
  if (!document.is_object() || !document.contains("central_record")) return {};
  const Json& section = document["central_record"];
  return section.is_object() && section.contains(name) ? to_compact_json(section[name]) : std::string();
}

std::vector<OutboxRecord> read_records(const std::vector<WaitingRecord>& waiting,
                                       std::vector<std::filesystem::path>& files) {
  std::vector<OutboxRecord> records;
  for (const WaitingRecord& item : waiting) {
    const Result<std::string> text = platform::read_whole_file(item.file);
    std::optional<OutboxRecord> record;
    if (text.is_ok()) record = parse_outbox_record(text.value());
    if (!record) {
      // Kept for a person to look at, out of the way of the records behind it.
      std::error_code ignored;
      std::filesystem::rename(item.file, item.file.string() + ".unreadable", ignored);
      continue;
    }
    records.push_back(*std::move(record));
    files.push_back(item.file);
  }
  return records;
}

}  // namespace

CentralRecord::CentralRecord(std::filesystem::path app_data, VaultFiles vault)
    : app_data_(std::move(app_data)),
      vault_(std::move(vault)),
      outbox_(app_data_ / "outbox"),
      installation_(installation_name()) {
  for (Receiver* receiver : {&postgresql_, &syslog_}) {
    receiver->waiting = count_waiting(outbox_, receiver->name);
    receiver->queued_through = read_queued_mark(outbox_, receiver->name);
  }
}

bool CentralRecord::start() {
  // Entries the outbox never got: logged just before a crash, or from before the
  // receiver was enabled, so its table holds the whole history from entry 1.
  const CentralRecordSettings settings = central_record_settings_or_off(load_settings(app_data_));
  const std::uint64_t size = vault_log_size(vault_.log_file);
  for (Receiver* receiver : enabled(settings)) {
    if (receiver->queued_through < size) queue(*receiver, missing_records(*receiver, size));
  }
  {
    std::lock_guard guard(lock_);
    // Recounted: a record queued again over its own waiting file is one record.
    for (Receiver* receiver : {&postgresql_, &syslog_}) receiver->waiting = count_waiting(outbox_, receiver->name);
    if (is_started_) return true;
  }
  try {
    std::thread([self = shared_from_this()] { self->run(); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  std::lock_guard guard(lock_);
  is_started_ = true;
  return true;
}

std::vector<CentralRecord::Receiver*> CentralRecord::enabled(const CentralRecordSettings& settings) {
  std::vector<Receiver*> receivers;
  if (settings.postgresql.is_enabled) receivers.push_back(&postgresql_);
  if (settings.syslog.is_enabled) receivers.push_back(&syslog_);
  return receivers;
}

std::vector<OutboxRecord> CentralRecord::missing_records(const Receiver& receiver, std::uint64_t through) const {
  return records_from_log(vault_, installation_, receiver.queued_through + 1, through);
}

void CentralRecord::queue(Receiver& receiver, std::vector<OutboxRecord> records) {
  if (records.empty()) return;
  Status failed;
  std::size_t written = 0;
  for (OutboxRecord& record : records) {
    record.receiver = receiver.name;
    const Status status = write_outbox_record(outbox_, record);
    if (status.is_ok()) {
      ++written;
    } else {
      failed = status;
    }
  }
  // The mark moves only over what is in the outbox, so a failed write is tried again
  // from the log at the next start.
  if (failed.is_ok()) {
    receiver.queued_through = std::max(receiver.queued_through, records.back().sequence);
    if (Status marked = write_queued_mark(outbox_, receiver.name, receiver.queued_through); !marked.is_ok()) {
      failed = marked;
    }
  }
  std::lock_guard guard(lock_);
  receiver.waiting += written;
  if (!failed.is_ok()) receiver.last_error = "A record could not be queued in the outbox: " + failed.message();
  has_news_ = true;
  wake_.notify_all();
}

void CentralRecord::on_appended(const AppendedVaultEntries& appended) {
  // The append is done and durable whatever happens here: nothing may escape into the vault.
  try {
    queue_appended(appended);
  } catch (const std::exception& error) {
    std::lock_guard guard(lock_);
    for (Receiver* receiver : {&postgresql_, &syslog_}) {
      receiver->last_error = std::string("Records could not be queued in the outbox: ") + error.what();
    }
  }
}

void CentralRecord::queue_appended(const AppendedVaultEntries& appended) {
  if (appended.entries.empty()) return;
  const CentralRecordSettings settings = central_record_settings_or_off(load_settings(app_data_));
  const std::vector<Receiver*> receivers = enabled(settings);
  if (receivers.empty()) return;
  std::vector<OutboxRecord> records;
  for (std::size_t i = 0; i < appended.entries.size() && i < appended.lines.size(); ++i) {
    records.push_back(record_of_entry(appended.entries[i], appended.lines[i], installation_, vault_.certificate_folder,
                                      appended.key_fingerprint));
  }
  records.back().checkpoint_text = appended.checkpoint_text;
  records.back().checkpoint_signature = appended.checkpoint_signature;
  const std::uint64_t first = appended.entries.front().sequence;
  for (Receiver* receiver : receivers) {
    // A receiver enabled since the last append gets the entries it missed first.
    if (receiver->queued_through + 1 < first) queue(*receiver, missing_records(*receiver, first - 1));
    queue(*receiver, records);
  }
}

CentralRecordStatus CentralRecord::status() const {
  // Whether a receiver is on, as the settings say now: the sender reads them only
  // between its rounds.
  const CentralRecordSettings settings = central_record_settings_or_off(load_settings(app_data_));
  std::lock_guard guard(lock_);
  const auto now = std::chrono::steady_clock::now();
  const auto of = [now](const Receiver& receiver, bool is_enabled) {
    CentralReceiverStatus status{is_enabled, receiver.waiting, receiver.last_error, 0.0};
    if (receiver.next_try > now) status.retry_in_seconds = std::chrono::duration<double>(receiver.next_try - now).count();
    return status;
  };
  return {postgresql_.waiting + syslog_.waiting, of(postgresql_, settings.postgresql.is_enabled),
          of(syslog_, settings.syslog.is_enabled)};
}

std::size_t CentralRecord::waiting() const {
  std::lock_guard guard(lock_);
  return postgresql_.waiting + syslog_.waiting;
}

void CentralRecord::run() {
  PostgresConnection postgres;
  for (;;) {
    try {
      send_round(postgres);
    } catch (const std::exception& error) {
      // A thread that ends would leave the outbox unsent until the next start.
      std::lock_guard guard(lock_);
      for (Receiver* receiver : {&postgresql_, &syslog_}) receiver->last_error = error.what();
    }
    wait_for_work();
  }
}

void CentralRecord::send_round(PostgresConnection& postgres) {
  const Json document = load_settings(app_data_);
  const CentralRecordSettings settings = central_record_settings_or_off(document);
  {
    std::lock_guard guard(lock_);
    postgresql_.is_enabled = settings.postgresql.is_enabled;
    syslog_.is_enabled = settings.syslog.is_enabled;
    // New settings are tried at once: the operator who just fixed them wants to know.
    for (Receiver* receiver : {&postgresql_, &syslog_}) {
      std::string seen = receiver_settings_text(document, receiver->name);
      if (receiver == &postgresql_) seen += sha256_hex(read_postgres_password(app_data_).value_or(""));
      if (seen != receiver->settings_seen) {
        receiver->settings_seen = std::move(seen);
        receiver->backoff = std::chrono::seconds(0);
        receiver->next_try = {};
      }
    }
  }
  const auto deliver = [&](Receiver& receiver, const std::vector<OutboxRecord>& records) {
    if (&receiver == &syslog_) return send_syslog_events(settings.syslog, records);
    Status connected = postgres.ensure_connected(settings.postgresql, read_postgres_password(app_data_));
    return connected.is_ok() ? postgres.insert_records(records) : connected;
  };
  for (Receiver* receiver : {&postgresql_, &syslog_}) {
    if (!receiver->is_enabled) {
      if (receiver == &postgresql_) postgres.close();
      continue;
    }
    if (std::chrono::steady_clock::now() < receiver->next_try) continue;
    // Batches, oldest first, until the receiver's queue is empty or it fails.
    for (;;) {
      std::vector<std::filesystem::path> files;
      const std::vector<OutboxRecord> records = read_records(list_waiting(outbox_, receiver->name, kBatchSize), files);
      if (records.empty()) break;
      const Status delivered = deliver(*receiver, records);
      // Removed only once the receiver confirmed them: a crash before this sends them
      // again, which the receiver takes as once.
      if (delivered.is_ok()) {
        for (const std::filesystem::path& file : files) (void)platform::delete_folder_entry(file);
      }
      std::lock_guard guard(lock_);
      if (!delivered.is_ok()) {
        receiver->last_error = delivered.message();
        receiver->backoff = receiver->backoff.count() == 0 ? kFirstBackoff
                                                          : std::min(receiver->backoff * 2, kLongestBackoff);
        receiver->next_try = std::chrono::steady_clock::now() + receiver->backoff;
        break;
      }
      receiver->waiting -= std::min(receiver->waiting, files.size());
      receiver->last_error.clear();
      receiver->backoff = std::chrono::seconds(0);
    }
  }
}

void CentralRecord::wait_for_work() {
  // The figures from the folder itself: a record queued while its batch was being
  // sent is counted once, whichever came first. A queueing after this wakes us again.
  const std::size_t postgres_waiting = count_waiting(outbox_, kPostgresReceiver);
  const std::size_t syslog_waiting = count_waiting(outbox_, kSyslogReceiver);
  std::unique_lock guard(lock_);
  postgresql_.waiting = postgres_waiting;
  syslog_.waiting = syslog_waiting;
  auto until = std::chrono::steady_clock::now() + kIdleWake;
  for (const Receiver* receiver : {&postgresql_, &syslog_}) {
    if (receiver->is_enabled && receiver->waiting > 0 && receiver->next_try > std::chrono::steady_clock::now()) {
      until = std::min(until, receiver->next_try);
    }
  }
  wake_.wait_until(guard, until, [this] { return has_news_; });
  has_news_ = false;
}

}  // namespace vorn
