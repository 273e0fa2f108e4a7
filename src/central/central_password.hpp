// The PostgreSQL password of the central record: kept only in an owner-only file in the
// data folder, never in settings.json, never in a reply (which says only whether one is
// set) and never in a log. Any thread; the settings route is the only writer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/json_text.hpp"
#include "util/status.hpp"

namespace vorn {

std::filesystem::path postgres_password_file(const std::filesystem::path& app_data_folder);

// The password, or nothing when none is set (or its file is open to others, which
// is refused as a key would be).
std::optional<std::string> read_postgres_password(const std::filesystem::path& app_data_folder);

// A settings document about to be saved: its central record section is checked
// (read_central_record_settings), then a "password" member of central_record.postgresql
// is taken out of the document and into the password file ("" removes the file; no
// member leaves it as it is), and "password_set" is dropped. Nothing is written when
// the section is refused.
Status take_central_record_secrets(Json& document, const std::filesystem::path& app_data_folder);

// A document about to be shown: central_record.postgresql, when there is one, gets
// "password_set", whether a password is set.
void show_central_record_secrets(Json& document, const std::filesystem::path& app_data_folder);

}  // namespace vorn
