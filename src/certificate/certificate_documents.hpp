// The documents an auditor receives: the CSV audit ledger and the printable HTML
// certificate with its QR verification code. Pure functions of the record.
#pragma once

#include <string>

#include "certificate/certificate_record.hpp"

namespace vorn {

std::string render_csv_ledger(const SanitizationCertificate& certificate);
std::string render_html_certificate(const SanitizationCertificate& certificate);

}  // namespace vorn
