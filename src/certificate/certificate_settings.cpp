// Reading the certificate's settings; every reader applies its own defaults.
#include "certificate/certificate_settings.hpp"

#include <array>
#include <cstdint>

#include "app/settings_store.hpp"

namespace vorn {
namespace {

constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) {
  for (char32_t w : kWhiteSpace) {
    if (c == w) return true;
  }
  return false;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    case 2:
      return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (char32_t{byte(0)} & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4:
      return (char32_t{byte(0)} & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    default:
      return byte(0);
  }
}

std::string text_member(const Json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return trim_unicode_white_space(found->get_ref<const std::string&>());
}

}  // namespace

std::string trim_unicode_white_space(std::string_view text) {
  // Walk the code points once, remembering where the non-space run begins and ends.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = sequence_length(static_cast<unsigned char>(text[at]));
    if (at + length > text.size()) length = 1;
    if (!is_white_space(decode_at(text, at, length))) {
      begin = std::min(begin, at);
      end = at + length;
    }
    at += length;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

namespace {

CertificateSettings certificate_settings_from_json(const Json& settings) {
  CertificateSettings out;
  if (!settings.is_object()) return out;
  const Json organization = settings.value("organization", Json());
  out.company_name = text_member(organization, "company_name");
  out.company_address = text_member(organization, "company_address");
  out.company_contact = text_member(organization, "company_contact");
  out.custom_notes = text_member(organization, "custom_notes");
  out.operator_name = text_member(settings, "operator_name");
  const auto audit = settings.find("audit");
  if (audit != settings.end() && audit->is_object()) {
    const auto policy = audit->find("retention_policy");
    if (policy != audit->end() && policy->is_string()) out.retention_policy = policy->get<std::string>();
    const auto mask = audit->find("mask_paths");
    out.mask_paths = mask != audit->end() && mask->is_boolean() && mask->get<bool>();
  }
  return out;
}

}  // namespace

CertificateSettings load_certificate_settings(const std::filesystem::path& app_data_folder) {
  return certificate_settings_from_json(load_settings(app_data_folder));
}

}  // namespace vorn
