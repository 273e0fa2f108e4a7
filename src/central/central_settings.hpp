// The "central_record" section of the settings document: where the vault's history is
// sent (the organisation's PostgreSQL and syslog), read and checked. Pure: the password
// file's reading and writing are central_password.hpp's. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "util/json_text.hpp"
#include "util/status.hpp"

namespace vorn {

// Each value becomes one keyword of libpq's connection parameters, never part of a
// connection string: no value can add a keyword of its own.
struct PostgresSettings {
  bool is_enabled = false;
  std::string host;  // a name, an address, or a socket folder (absolute path)
  std::uint16_t port = 5432;
  std::string dbname;
  std::string user;
  std::string sslmode = "verify-full";
  std::string ca_file;    // sslrootcert
  std::string cert_file;  // sslcert
  std::string key_file;   // sslkey
};

struct SyslogSettings {
  bool is_enabled = false;
  std::string host;
  std::uint16_t port = 6514;
  std::string transport = "tls";  // "tcp" or "tls"
  std::string ca_file;            // checks the server's certificate; empty: the system's CAs
};

struct CentralRecordSettings {
  PostgresSettings postgresql;
  SyslogSettings syslog;
};

// The section as a fresh document has it: both receivers off.
Json default_central_record_section();

// The section of `document` ("central_record"), checked: a missing section or member
// takes its default; a wrong one is refused with a message that names it.
Result<CentralRecordSettings> read_central_record_settings(const Json& document);

// The same, for a reader that must not fail (the sender): anything wrong turns both off.
CentralRecordSettings central_record_settings_or_off(const Json& document);

}  // namespace vorn
