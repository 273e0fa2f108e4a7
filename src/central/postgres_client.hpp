// The one door to libpq: a connection to the organisation's PostgreSQL and the
// inserts of outbox records, each batch in one transaction. Only this file's body
// includes libpq. One thread (the sender's) uses a connection.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "central/central_settings.hpp"
#include "central/outbox.hpp"
#include "util/status.hpp"

namespace vorn {

class PostgresConnection {
 public:
  PostgresConnection();
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // Connects when not connected (or when the settings or password changed since).
  Status ensure_connected(const PostgresSettings& settings, const std::optional<std::string>& password);
  // Inserts every record and commits; ok only after the COMMIT succeeded. A record
  // whose key (installation, sequence) is there already is skipped, so a batch sent
  // again after a crash adds nothing. On failure the connection is dropped.
  Status insert_records(const std::vector<OutboxRecord>& records);
  void close();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace vorn
