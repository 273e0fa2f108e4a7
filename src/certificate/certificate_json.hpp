// The certificate's JSON file form (members in declared order, indented), its strict
// reader, the integrity seal and the vault file name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "certificate/certificate_record.hpp"
#include "util/status.hpp"

namespace vorn {

std::string certificate_file_text(const SanitizationCertificate& certificate);
Result<SanitizationCertificate> read_certificate_text(std::string_view text);
std::string integrity_seal(std::string_view certificate_id, std::string_view status, std::uint64_t total_items,
                           std::uint64_t total_bytes);
// "cert_<id>.json"
std::string certificate_file_name(std::string_view certificate_id);

}  // namespace vorn
