// The verifier on arbitrary text, as a page and as a JSON file: never throws, never
// calls an unsigned text valid, always accepts what its own key signed, and a page
// rendered from a record gives back the exact file text that was signed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "certificate/certificate_documents.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/certificate_verification.hpp"
#include "fuzz_support.hpp"
#include "util/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vorn::Ed25519Key key = vorn::Ed25519Key::generate().value();
  const std::vector<vorn::KnownKey> keys{{"fuzz", &key}};
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)vorn::read_page_record(text);
  FUZZ_REQUIRE(!vorn::verify_certificate(text, "", keys).is_valid);
  const std::string signature = vorn::base64_encode(key.sign(text).value());
  const vorn::VerificationReport signed_report = vorn::verify_certificate(text, signature, keys);
  FUZZ_REQUIRE(signed_report.checks.front().passed && signed_report.signed_by == "fuzz");

  vorn::Result<vorn::SanitizationCertificate> record = vorn::read_certificate_text(text);
  if (!record.is_ok()) return 0;
  const std::string file_text = vorn::certificate_file_text(record.value());
  FUZZ_REQUIRE(vorn::sign_certificate(record.value(), file_text, key).is_ok());
  const std::optional<vorn::PageRecord> page = vorn::read_page_record(vorn::render_html_certificate(record.value()));
  FUZZ_REQUIRE(page.has_value() && page->file_text == file_text && page->signature_text == record.value().signature);
  return 0;
}
