// Reading the certificate's settings; every reader applies its own defaults.
#include "certificate/certificate_settings.hpp"

#include "app/settings_store.hpp"
#include "util/utf8_text.hpp"

namespace vorn {
namespace {

std::string text_member(const Json& object, const char* name) {
  return trim_unicode_white_space(string_member(object, name));
}

CertificateSettings certificate_settings_from_json(const Json& settings) {
  CertificateSettings out;
  // Has to come before the value() call below, which throws on anything but an object.
  if (!settings.is_object()) return out;
  // A missing organization becomes a null value, so the four reads below give empty texts without
  // a check of their own.
  const Json organization = settings.value("organization", Json());
  out.company_name = text_member(organization, "company_name");
  out.company_address = text_member(organization, "company_address");
  out.company_contact = text_member(organization, "company_contact");
  out.custom_notes = text_member(organization, "custom_notes");
  out.operator_name = text_member(settings, "operator_name");
  if (const Json* audit = json_member(settings, "audit")) {
    // The field's present value is passed as the fallback, so the default is spelled only in the
    // struct. Unlike the texts above, this one is not trimmed.
    out.retention_policy = string_member(*audit, "retention_policy", out.retention_policy);
    out.mask_paths = bool_member(*audit, "mask_paths", false);
  }
  return out;
}

}  // namespace

CertificateSettings load_certificate_settings(const std::filesystem::path& app_data_folder) {
  return certificate_settings_from_json(load_settings(app_data_folder));
}

}  // namespace vorn
