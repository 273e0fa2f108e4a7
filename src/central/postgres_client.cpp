// libpq: connection parameters as keyword/value arrays (PQconnectdbParams, no
// connection string is ever parsed from our values) and parameterised inserts only.
#include "central/postgres_client.hpp"

#include <libpq-fe.h>

#include <array>
#include <string_view>

#include "certificate/vault_checkpoint.hpp"
#include "certificate/vault_log_entry.hpp"
#include "util/base64.hpp"

namespace vorn {
namespace {

// ON CONFLICT without a target: naming the key's columns would need SELECT on them, and
// the role may only INSERT. The primary key is the table's only unique constraint.
constexpr const char* kInsertEntry =
    "INSERT INTO vorn_vault_entries (installation, seq, entry_time, event, certificate_id, file_sha256, signed, "
    "prev_sha256, log_line, certificate_json, certificate_signature, key_fingerprint) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) ON CONFLICT DO NOTHING";
constexpr const char* kInsertCheckpoint =
    "INSERT INTO vorn_vault_checkpoints (installation, size, head, checkpoint_time, key_fingerprint, "
    "checkpoint_text, checkpoint_signature) VALUES ($1, $2, $3, $4, $5, $6, $7) "
    "ON CONFLICT DO NOTHING";

// libpq's message, one line: it names the server and the failure, never the password.
std::string message_of(PGconn* connection, std::string_view what) {
  std::string text = connection != nullptr ? PQerrorMessage(connection) : "out of memory";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return "PostgreSQL " + std::string(what) + ": " + text;
}

std::string settings_key(const PostgresSettings& s, const std::optional<std::string>& password) {
  std::string key;
  for (const std::string* part : {&s.host, &s.dbname, &s.user, &s.sslmode, &s.ca_file, &s.cert_file, &s.key_file}) {
    key += *part;
    key += '\0';
  }
  return key + std::to_string(s.port) + '\0' + password.value_or("") + (password ? "1" : "0");
}

}  // namespace

struct PostgresConnection::Handle {
  PGconn* connection = nullptr;
  std::string key;
  ~Handle() {
    if (connection != nullptr) PQfinish(connection);
  }
};

PostgresConnection::PostgresConnection() = default;
PostgresConnection::~PostgresConnection() = default;

void PostgresConnection::close() { handle_.reset(); }

Status PostgresConnection::ensure_connected(const PostgresSettings& settings,
                                            const std::optional<std::string>& password) {
  const std::string key = settings_key(settings, password);
  if (handle_ && handle_->key == key && PQstatus(handle_->connection) == CONNECTION_OK) return Status::ok();
  close();
  const std::string port = std::to_string(settings.port);
  std::vector<const char*> keywords{"host", "port", "dbname", "user", "sslmode", "connect_timeout",
                                    "application_name"};
  std::vector<const char*> values{settings.host.c_str(), port.c_str(), settings.dbname.c_str(),
                                  settings.user.c_str(), settings.sslmode.c_str(), "10", "vorn-shredder"};
  const auto add = [&](const char* keyword, const std::string& value) {
    if (value.empty()) return;
    keywords.push_back(keyword);
    values.push_back(value.c_str());
  };
  if (password) add("password", *password);
  add("sslrootcert", settings.ca_file);
  add("sslcert", settings.cert_file);
  add("sslkey", settings.key_file);
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // expand_dbname 0: a dbname that looks like a connection string stays a name.
  auto handle = std::make_unique<Handle>();
  handle->connection = PQconnectdbParams(keywords.data(), values.data(), 0);
  if (handle->connection == nullptr || PQstatus(handle->connection) != CONNECTION_OK) {
    return Status::io_error(message_of(handle->connection, "connection failed"));
  }
  handle->key = key;
  handle_ = std::move(handle);
  return Status::ok();
}

namespace {

// Nothing in `parameters` is SQL NULL.
using Parameter = std::optional<std::string>;

bool run(PGconn* connection, const char* command, const std::vector<Parameter>& parameters, std::string& error) {
  std::vector<const char*> values;
  for (const Parameter& parameter : parameters) values.push_back(parameter ? parameter->c_str() : nullptr);
  PGresult* result = PQexecParams(connection, command, static_cast<int>(values.size()), nullptr,
                                  values.empty() ? nullptr : values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = PQresultStatus(result);
  const bool is_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!is_ok) {
    error = message_of(connection, "refused the record");
  }
  PQclear(result);
  return is_ok;
}

Status insert_one(PGconn* connection, const OutboxRecord& record, std::string& error) {
  const std::optional<VaultLogEntry> entry = parse_vault_log_line(record.log_line);
  if (!entry) return Status::invalid("the outbox record holds no vault-log entry");
  const auto nullable = [](const std::string& text) { return text.empty() ? Parameter() : Parameter(text); };
  if (!run(connection, kInsertEntry,
           {record.installation, std::to_string(entry->sequence), entry->time, std::string(vault_event_name(entry->event)),
            entry->certificate_id, entry->file_sha256, entry->is_signed ? "true" : "false", entry->previous_sha256,
            record.log_line, nullable(record.certificate_text), nullable(record.certificate_signature),
            nullable(record.key_fingerprint)},
           error)) {
    return Status::io_error(error);
  }
  if (record.checkpoint_text.empty()) return Status::ok();
  const std::optional<VaultCheckpoint> checkpoint = parse_checkpoint_text(record.checkpoint_text);
  if (!checkpoint) return Status::ok();
  if (!run(connection, kInsertCheckpoint,
           {record.installation, std::to_string(checkpoint->size), checkpoint->head, checkpoint->time,
            checkpoint->key_fingerprint, record.checkpoint_text, base64_encode(record.checkpoint_signature)},
           error)) {
    return Status::io_error(error);
  }
  return Status::ok();
}

}  // namespace

Status PostgresConnection::insert_records(const std::vector<OutboxRecord>& records) {
  if (!handle_) return Status::io_error("PostgreSQL: not connected");
  PGconn* connection = handle_->connection;
  std::string error;
  Status failed;
  if (!run(connection, "BEGIN", {}, error)) {
    failed = Status::io_error(error);
  } else {
    for (const OutboxRecord& record : records) {
      failed = insert_one(connection, record, error);
      if (!failed.is_ok()) break;
    }
    // The records count as delivered only once COMMIT has answered.
    if (failed.is_ok() && !run(connection, "COMMIT", {}, error)) failed = Status::io_error(error);
  }
  if (!failed.is_ok()) close();  // also rolls back whatever the transaction had
  return failed;
}

}  // namespace vorn
