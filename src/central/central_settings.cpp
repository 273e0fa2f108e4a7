// Reading and checking the central record's settings.
#include "central/central_settings.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vorn {
namespace {

// Turns the "central_record" section of a settings document into checked structs, starting from
// the structs' own defaults and overwriting only members that are present and not null. The public
// read first settles the shape of the section and its two parts, then each part is read member by
// member through a Reader, and last come the checks that need several values together. The first
// failed Status ends the read and carries the dotted name of the member, so half-read settings
// never reach the caller. The variant for readers that must not fail replaces such a failure with
// the defaults, both receivers off.
bool has_control_character(std::string_view text) {
  // The cast matters where char is signed: the bytes of "é" (0xC3 0xA9) would be negative there
  // and count as below 0x20.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A DNS name or an IPv4/IPv6 address as typed: nothing a resolver or a URL would read
// as something else.
bool is_host_name(std::string_view text) {
  // 253 characters is the longest DNS name in text form. The empty text needs its own test because
  // all_of is true for it.
  if (text.empty() || text.size() > 253) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '_';
  });
}

// Judges the text alone; the file or folder need not exist.
bool is_absolute_path(std::string_view text) { return !text.empty() && text.front() == '/' && !has_control_character(text); }

// Reads members by name and leaves `out` untouched when one is missing or null, which is how the
// structs' initial values become the defaults. It keeps a reference, so the Json must outlive it.
struct Reader {
  const Json& object;
  std::string where;

  Status text(const char* name, std::string& out) const {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return Status::ok();
    if (!found->is_string()) return Status::invalid(where + "." + name + " must be text.");
    out = found->get<std::string>();
    return Status::ok();
  }
  Status flag(const char* name, bool& out) const {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return Status::ok();
    if (!found->is_boolean()) return Status::invalid(where + "." + name + " must be true or false.");
    out = found->get<bool>();
    return Status::ok();
  }
  Status port(const char* name, std::uint16_t& out) const {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return Status::ok();
    // The type test comes first, so a negative number, a fraction or text is refused before get()
    // runs. The range is compared in 64 bits because narrowing 65536 to 16 bits would give 0.
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() < 1 || found->get<std::uint64_t>() > 65535) {
      return Status::invalid(where + "." + name + " must be a port number from 1 to 65535.");
    }
    out = static_cast<std::uint16_t>(found->get<std::uint64_t>());
    return Status::ok();
  }
  Status file(const char* name, std::string& out) const {
    if (Status read = text(name, out); !read.is_ok()) return read;
    // An empty path passes and stands for no file.
    if (!out.empty() && !is_absolute_path(out)) return Status::invalid(where + "." + name + " must be an absolute path.");
    return Status::ok();
  }
};

// Returns the first failure from the enclosing function, whether that gives a Status or a Result.
// Declaring status_ inside the if keeps repeated uses in one function apart.
#define VORN_TRY(expression)                         \
  if (Status status_ = (expression); !status_.is_ok()) return status_

// Called for enabled receivers only, so that one switched off may have an empty host.
// `may_be_folder` exists for libpq, which takes a host starting with '/' as a socket folder.
Status check_host(const std::string& where, const std::string& host, bool may_be_folder) {
  if (host.empty()) return Status::invalid(where + ".host is needed when it is enabled.");
  if (is_host_name(host) || (may_be_folder && is_absolute_path(host))) return Status::ok();
  return Status::invalid(where + ".host must be a host name or address" +
                         std::string(may_be_folder ? " (or the absolute path of a socket folder)." : "."));
}

// A database or role name: libpq takes any text, but these never need a control
// character, and PostgreSQL cuts names at 63 bytes.
Status check_name(const std::string& where, const char* name, const std::string& value) {
  if (value.empty()) return Status::invalid(where + "." + name + " is needed when it is enabled.");
  // size() counts bytes, not letters: 32 letters of two bytes each make 64 and are refused.
  if (value.size() > 63 || has_control_character(value)) {
    return Status::invalid(where + "." + name + " must be at most 63 bytes without control characters.");
  }
  return Status::ok();
}

// Types, paths, the SSL mode and the certificate pair are checked even while the receiver is off;
// host, dbname and user are required only once it is on.
Status read_postgres(const Json& object, PostgresSettings& out) {
  const Reader reader{object, "central_record.postgresql"};
  VORN_TRY(reader.flag("enabled", out.is_enabled));
  VORN_TRY(reader.text("host", out.host));
  VORN_TRY(reader.port("port", out.port));
  VORN_TRY(reader.text("dbname", out.dbname));
  VORN_TRY(reader.text("user", out.user));
  VORN_TRY(reader.text("sslmode", out.sslmode));
  VORN_TRY(reader.file("ca_file", out.ca_file));
  VORN_TRY(reader.file("cert_file", out.cert_file));
  VORN_TRY(reader.file("key_file", out.key_file));
  constexpr std::array<std::string_view, 6> modes{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
  // The comparison is exact, so "Require" and an empty text are refused, while a missing member
  // keeps "verify-full" and passes.
  if (std::find(modes.begin(), modes.end(), out.sslmode) == modes.end()) {
    return Status::invalid(reader.where +
                           ".sslmode must be one of disable, allow, prefer, require, verify-ca, verify-full.");
  }
  // The two differ only when one file is given without the other; both or neither pass.
  if (out.cert_file.empty() != out.key_file.empty()) {
    return Status::invalid(reader.where + ": a client certificate needs its key file, and a key its certificate.");
  }
  // Without this return the default section, with its empty host and names, would be refused.
  if (!out.is_enabled) return Status::ok();
  VORN_TRY(check_host(reader.where, out.host, true));
  VORN_TRY(check_name(reader.where, "dbname", out.dbname));
  return check_name(reader.where, "user", out.user);
}

Status read_syslog(const Json& object, SyslogSettings& out) {
  const Reader reader{object, "central_record.syslog"};
  VORN_TRY(reader.flag("enabled", out.is_enabled));
  VORN_TRY(reader.text("host", out.host));
  VORN_TRY(reader.port("port", out.port));
  VORN_TRY(reader.text("transport", out.transport));
  VORN_TRY(reader.file("ca_file", out.ca_file));
  if (out.transport != "tcp" && out.transport != "tls") {
    return Status::invalid(reader.where + ".transport must be \"tcp\" or \"tls\".");
  }
  if (!out.is_enabled) return Status::ok();
  // No socket folder here: "/dev/log" is refused as a syslog host.
  return check_host(reader.where, out.host, false);
}

}  // namespace

// Ports, SSL mode and transport come from the structs, so a written default and a missing member
// mean the same.
Json default_central_record_section() {
  const PostgresSettings postgres;
  const SyslogSettings syslog;
  return Json{
      {"postgresql",
       {{"enabled", false}, {"host", ""}, {"port", postgres.port}, {"dbname", ""}, {"user", ""},
        {"sslmode", postgres.sslmode}, {"ca_file", ""}, {"cert_file", ""}, {"key_file", ""}}},
      {"syslog", {{"enabled", false}, {"host", ""}, {"port", syslog.port}, {"transport", syslog.transport},
                  {"ca_file", ""}}},
  };
}

Result<CentralRecordSettings> read_central_record_settings(const Json& document) {
  CentralRecordSettings settings;
  // A document that is no object counts as one without the section and gives the defaults; a
  // section of the wrong type is an error.
  if (!document.is_object()) return settings;
  const auto section = document.find("central_record");
  if (section == document.end() || section->is_null()) return settings;
  if (!section->is_object()) return Status::invalid("central_record must be an object.");
  // Checked before the parts are read, because find() on a text or an array finds nothing and the
  // part would silently pass as all defaults.
  for (const char* name : {"postgresql", "syslog"}) {
    const auto part = section->find(name);
    if (part != section->end() && !part->is_null() && !part->is_object()) {
      return Status::invalid(std::string("central_record.") + name + " must be an object.");
    }
  }
  // Must outlive both reads below: the lambda returns a reference to it for a missing or null
  // part.
  const Json empty = Json::object();
  const auto part = [&](const char* name) -> const Json& {
    const auto found = section->find(name);
    return found == section->end() || found->is_null() ? empty : *found;
  };
  VORN_TRY(read_postgres(part("postgresql"), settings.postgresql));
  VORN_TRY(read_syslog(part("syslog"), settings.syslog));
  return settings;
}

CentralRecordSettings central_record_settings_or_off(const Json& document) {
  Result<CentralRecordSettings> read = read_central_record_settings(document);
  // One wrong member turns off both receivers: a syslog port of 0 also stops a correct PostgreSQL
  // part. The message is dropped here.
  return read.is_ok() ? std::move(read).value() : CentralRecordSettings{};
}

}  // namespace vorn
