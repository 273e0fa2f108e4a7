// The settings document in <app data>/settings.json. The store keeps any JSON value
// unchanged; readers apply their own defaults. Load and save run on the calling
// thread and are not coordinated with each other (only the server thread saves).
#pragma once

#include <filesystem>
#include <string>

#include "util/json_text.hpp"

namespace vorn {

// The document used when no valid file exists, for the given operator name.
Json default_settings_document(const std::string& operator_name);

// The saved document, or a fresh default document when the file is missing,
// unreadable or not exactly one JSON value. Never fails; never writes.
Json load_settings(const std::filesystem::path& app_data_folder);

// Replaces the file with `value` in the indented form. True when the whole file was
// written; a failed save leaves the previous file intact.
bool save_settings(const std::filesystem::path& app_data_folder, const Json& value);

}  // namespace vorn
