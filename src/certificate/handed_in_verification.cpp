// What the verifier is handed, read into the record, its signature and the page's seal.
#include "certificate/handed_in_verification.hpp"

namespace vorn {

HandedInVerdict verify_handed_in(HandedInCertificate handed_in, const std::vector<KnownKey>& keys) {
  std::string named_fingerprint;
  std::optional<PageSeal> page_seal;
  if (!handed_in.html_text.empty()) {
    if (std::optional<std::string> refusal = page_assembly_refusal(handed_in.html_text)) return {std::nullopt, *refusal};
    std::optional<PageRecord> record = read_page_record(handed_in.html_text);
    if (!record) {
      return {std::nullopt,
              "This page carries no certificate record to verify (it is not a certificate saved by this version, or "
              "it was changed)."};
    }
    if (record->file_text.empty()) return {page_without_record_report(*record), {}};
    handed_in.json_text = std::move(record->file_text);
    handed_in.signature_text = std::move(record->signature_text);
    named_fingerprint = std::move(record->key_fingerprint);
    page_seal = std::move(record->seal);
  }
  if (handed_in.json_text.empty()) {
    return {std::nullopt, "Give a certificate's JSON file (with its .sig file) or a saved HTML certificate."};
  }
  return {verify_certificate(handed_in.json_text, handed_in.signature_text, keys, named_fingerprint,
                             page_seal ? &*page_seal : nullptr),
          {}};
}

Json verification_report_json(const VerificationReport& report) {
  Json checks = Json::array();
  for (const VerificationCheck& check : report.checks) {
    checks.push_back(Json{{"name", check.name}, {"passed", check.passed}, {"detail", check.detail}});
  }
  return Json{{"valid", report.is_valid},
              {"certificate_id", report.certificate_id},
              {"signed_by", report.signed_by},
              {"key_fingerprint", report.key_fingerprint},
              {"key_fingerprint_grouped", grouped_fingerprint(report.key_fingerprint)},
              {"record_missing", report.is_record_missing},
              {"record", report.record ? *report.record : Json(nullptr)},
              {"checks", std::move(checks)}};
}

}  // namespace vorn
