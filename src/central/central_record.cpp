// Queueing into the outbox and the sender thread.
#include "central/central_record.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "app/settings_store.hpp"
#include "central/central_password.hpp"
#include "central/central_settings.hpp"
#include "central/outbox.hpp"
#include "central/postgres_client.hpp"
#include "central/syslog_client.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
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

// The record of one entry, before its receiver is named: a stored (or already
// present) certificate travels with its file's exact bytes and its signature.
OutboxRecord record_of(const VaultLogEntry& entry, const std::string& line, const std::string& installation,
                       const std::filesystem::path& certificate_folder, const AppendedVaultEntries& appended) {
  OutboxRecord record;
  record.sequence = entry.sequence;
  record.installation = installation;
  record.log_line = line;
  record.key_fingerprint = appended.key_fingerprint;
  if (entry.event == VaultEvent::kStored || entry.event == VaultEvent::kPresent) {
    const std::string name = certificate_file_name(entry.certificate_id);
    if (Result<std::string> text = platform::read_whole_file(certificate_folder / name); text.is_ok()) {
      record.certificate_text = std::move(text).value();
      if (Result<SanitizationCertificate> read = read_certificate_text(record.certificate_text); read.is_ok()) {
        record.outcome = read.value().sanitization_status;
        record.items = read.value().total_items;
        record.items_failed = read.value().failed_items;
      }
    }
    if (entry.is_signed) {
      if (Result<std::string> signature = platform::read_whole_file(certificate_folder / signature_file_name(name));
          signature.is_ok()) {
        record.certificate_signature = std::move(signature).value();
      }
    }
  }
  return record;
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

CentralRecord::CentralRecord(std::filesystem::path app_data, std::filesystem::path certificate_folder)
    : app_data_(std::move(app_data)),
      certificate_folder_(std::move(certificate_folder)),
      outbox_(app_data_ / "outbox"),
      installation_(installation_name()) {
  postgresql_.waiting = count_waiting(outbox_, kPostgresReceiver);
  syslog_.waiting = count_waiting(outbox_, kSyslogReceiver);
}

bool CentralRecord::start() {
  std::lock_guard guard(lock_);
  if (is_started_) return true;
  try {
    std::thread([self = shared_from_this()] { self->run(); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  is_started_ = true;
  return true;
}

void CentralRecord::on_appended(const AppendedVaultEntries& appended) {
  const CentralRecordSettings settings = central_record_settings_or_off(load_settings(app_data_));
  std::vector<Receiver*> receivers;
  if (settings.postgresql.is_enabled) receivers.push_back(&postgresql_);
  if (settings.syslog.is_enabled) receivers.push_back(&syslog_);
  if (receivers.empty()) return;
  std::vector<std::pair<Receiver*, Status>> outcomes;
  for (std::size_t i = 0; i < appended.entries.size() && i < appended.lines.size(); ++i) {
    OutboxRecord record = record_of(appended.entries[i], appended.lines[i], installation_, certificate_folder_, appended);
    if (i + 1 == appended.entries.size()) {
      record.checkpoint_text = appended.checkpoint_text;
      record.checkpoint_signature = appended.checkpoint_signature;
    }
    for (Receiver* receiver : receivers) {
      record.receiver = receiver->name;
      outcomes.emplace_back(receiver, write_outbox_record(outbox_, record));
    }
  }
  std::lock_guard guard(lock_);
  for (const auto& [receiver, written] : outcomes) {
    if (written.is_ok()) {
      ++receiver->waiting;
    } else {
      receiver->last_error = "A record could not be queued in the outbox: " + written.message();
    }
  }
  has_news_ = true;
  wake_.notify_all();
}

CentralRecordStatus CentralRecord::status() const {
  std::lock_guard guard(lock_);
  const auto now = std::chrono::steady_clock::now();
  const auto of = [now](const Receiver& receiver) {
    CentralReceiverStatus status{receiver.is_enabled, receiver.waiting, receiver.last_error, 0.0};
    if (receiver.next_try > now) status.retry_in_seconds = std::chrono::duration<double>(receiver.next_try - now).count();
    return status;
  };
  return {postgresql_.waiting + syslog_.waiting, of(postgresql_), of(syslog_)};
}

void CentralRecord::run() {
  PostgresConnection postgres;
  for (;;) {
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
    std::unique_lock guard(lock_);
    auto until = std::chrono::steady_clock::now() + kIdleWake;
    for (const Receiver* receiver : {&postgresql_, &syslog_}) {
      if (receiver->is_enabled && receiver->waiting > 0 && receiver->next_try > std::chrono::steady_clock::now()) {
        until = std::min(until, receiver->next_try);
      }
    }
    wake_.wait_until(guard, until, [this] { return has_news_; });
    has_news_ = false;
  }
}

}  // namespace vorn
