// The central record: every vault-log entry queued in the outbox for each receiver the
// settings enable, and one sender thread that delivers them, oldest first, retrying with
// a back-off (1 s doubling to 5 min) while a receiver cannot be reached. Queueing is
// local and never waits on the network; a restart resumes from the outbox.
// Thread rules: on_appended runs on whichever thread appends to the vault (under the
// jobs wing's lock); status from any thread; the rest is the sender thread's. Its own
// small lock guards only the figures and the wake-up, never any I/O.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "central/central_settings.hpp"
#include "central/outbox.hpp"
#include "central/outbox_feed.hpp"
#include "central/postgres_client.hpp"
#include "certificate/vault_log.hpp"

namespace vorn {

struct CentralReceiverStatus {
  bool is_enabled = false;
  std::size_t waiting = 0;
  std::string last_error;  // of the last failed try; empty after a success
  double retry_in_seconds = 0.0;
};

struct CentralRecordStatus {
  std::size_t waiting = 0;  // records in the outbox, all receivers
  CentralReceiverStatus postgresql;
  CentralReceiverStatus syslog;
};

class CentralRecord : public std::enable_shared_from_this<CentralRecord> {
 public:
  CentralRecord(std::filesystem::path app_data, VaultFiles vault);
  // Queues, for each enabled receiver, the log's entries it has not had yet (a crash
  // between the log's append and the outbox, or a receiver enabled since), then starts
  // the sender thread (once), which shares the object. False when no thread could be
  // made. REQUIRES: held by a shared_ptr; no job can append to the vault meanwhile.
  bool start();
  // Queues the entries for each enabled receiver (after any it missed while it was off).
  // A record that cannot be written shows in the status's error, never fails the
  // append; the next start queues it from the log.
  void on_appended(const AppendedVaultEntries& appended);
  // Reads the settings file (whether each receiver is on).
  CentralRecordStatus status() const;
  // Records in the outbox, at once (the job status's figure).
  std::size_t waiting() const;

 private:
  struct Receiver {
    explicit Receiver(const char* receiver_name) : name(receiver_name) {}
    const char* name;
    std::size_t waiting = 0;
    std::string last_error;
    std::chrono::seconds backoff{0};
    std::chrono::steady_clock::time_point next_try{};
    bool is_enabled = false;
    std::string settings_seen;  // a change of them ends the wait of a back-off
    // How far the log is in the outbox (outbox_feed.hpp). Only queueing touches it,
    // which runs under the vault's lock or before jobs can run.
    std::uint64_t queued_through = 0;
  };
  std::vector<Receiver*> enabled(const CentralRecordSettings& settings);
  std::vector<OutboxRecord> missing_records(const Receiver& receiver, std::uint64_t through) const;
  void queue(Receiver& receiver, std::vector<OutboxRecord> records);
  void queue_appended(const AppendedVaultEntries& appended);
  void run();
  // One pass over both receivers: each sends its batches until empty or a failure.
  void send_round(PostgresConnection& postgres);
  // Recounts, then sleeps until new records, a back-off's end or the idle wake.
  void wait_for_work();

  std::filesystem::path app_data_;
  VaultFiles vault_;
  std::filesystem::path outbox_;
  std::string installation_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool has_news_ = false;
  bool is_started_ = false;
  Receiver postgresql_{kPostgresReceiver};
  Receiver syslog_{kSyslogReceiver};
};

}  // namespace vorn
