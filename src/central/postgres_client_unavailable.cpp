// The PostgreSQL client of a build without libpq (Windows, for now): every connect
// fails with a plain reason, so the outbox keeps its records waiting and the console
// shows why, rather than the receiver being dropped without a word.
#include "central/postgres_client.hpp"

namespace vorn {

struct PostgresConnection::Handle {};

PostgresConnection::PostgresConnection() = default;
PostgresConnection::~PostgresConnection() = default;

void PostgresConnection::close() { handle_.reset(); }

Status PostgresConnection::ensure_connected(const PostgresSettings&, const std::optional<std::string>&) {
  return Status::error(Status::Kind::kUnsupported, "the PostgreSQL receiver is not supported on Windows yet");
}

Status PostgresConnection::insert_records(const std::vector<OutboxRecord>&) {
  return Status::error(Status::Kind::kUnsupported, "the PostgreSQL receiver is not supported on Windows yet");
}

}  // namespace vorn
