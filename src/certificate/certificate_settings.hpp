// The settings a certificate is built from, read out of the settings document into
// a plain record so the job runner needs no JSON. Runs on the calling thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/utf8_text.hpp"  // trim_unicode_white_space, which the settings texts get

namespace vorn {

struct CertificateSettings {
  // Each text trimmed of Unicode white space; "" when missing or not a string.
  std::string company_name{};                  // organization.company_name
  std::string company_address{};               // organization.company_address
  std::string company_contact{};               // organization.company_contact
  std::string custom_notes{};                  // organization.custom_notes
  std::string operator_name{};                 // top-level operator_name
  std::string retention_policy = "unlimited";  // audit.retention_policy when a string, untrimmed
  bool mask_paths = false;                     // audit.mask_paths when it is true
};

// From the settings document of the data folder (the store's default document when
// the file is missing or damaged); a member that is missing or of another type
// reads as its default.
CertificateSettings load_certificate_settings(const std::filesystem::path& app_data_folder);

}  // namespace vorn
