// A certificate someone hands in (its JSON file with the .sig text, or a saved HTML
// page) checked against the keys given, and the report as the JSON the console and the
// command line both show. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "certificate/certificate_verification.hpp"
#include "util/json_text.hpp"

namespace vorn {

struct HandedInCertificate {
  std::string json_text;
  std::string signature_text;  // Base64 text of the .sig file; empty when none came
  std::string html_text;       // a saved page instead of the two above
};

struct HandedInVerdict {
  std::optional<VerificationReport> report;
  std::string refusal;  // why nothing could be checked (no report then)
};

HandedInVerdict verify_handed_in(HandedInCertificate handed_in, const std::vector<KnownKey>& keys);

Json verification_report_json(const VerificationReport& report);

}  // namespace vorn
