// The central record's password file.
#include "central/central_password.hpp"

#include "central/central_settings.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace vorn {

std::filesystem::path postgres_password_file(const std::filesystem::path& app_data_folder) {
  return app_data_folder / "central_record_postgresql.password";
}

std::optional<std::string> read_postgres_password(const std::filesystem::path& app_data_folder) {
  Result<std::string> text = platform::read_private_file(postgres_password_file(app_data_folder));
  if (!text.is_ok() || text.value().empty()) return std::nullopt;
  return std::move(text).value();
}

Status take_central_record_secrets(Json& document, const std::filesystem::path& app_data_folder) {
  if (const Result<CentralRecordSettings> read = read_central_record_settings(document); !read.is_ok()) {
    return read.status();
  }
  if (!document.is_object() || !document.contains("central_record") || !document["central_record"].is_object()) {
    return Status::ok();
  }
  Json& section = document["central_record"];
  if (!section.contains("postgresql") || !section["postgresql"].is_object()) return Status::ok();
  Json& postgres = section["postgresql"];
  postgres.erase("password_set");
  const auto found = postgres.find("password");
  if (found == postgres.end()) return Status::ok();
  if (!found->is_string()) return Status::invalid("central_record.postgresql.password must be text.");
  const std::string password = found->get<std::string>();
  postgres.erase("password");
  if (password.size() > 1024 || password.find('\0') != std::string::npos) {
    return Status::invalid("central_record.postgresql.password must be at most 1,024 bytes without NUL.");
  }
  const std::filesystem::path file = postgres_password_file(app_data_folder);
  if (password.empty()) {
    const Status removed = platform::delete_folder_entry(file);
    return removed.is_ok() || removed.kind() == Status::Kind::kNotFound
               ? Status::ok()
               : Status::io_error("The password file could not be removed.");
  }
  // The message names no byte of the password.
  if (!platform::replace_file_atomically(file, password).is_ok()) {
    return Status::io_error("The password could not be stored in the data folder.");
  }
  return Status::ok();
}

void show_central_record_secrets(Json& document, const std::filesystem::path& app_data_folder) {
  // A document without the section is shown exactly as stored: readers apply defaults.
  if (!document.is_object() || !document.contains("central_record")) return;
  Json& section = document["central_record"];
  if (!section.is_object() || !section.contains("postgresql") || !section["postgresql"].is_object()) return;
  section["postgresql"].erase("password");
  section["postgresql"]["password_set"] = read_postgres_password(app_data_folder).has_value();
}

}  // namespace vorn
