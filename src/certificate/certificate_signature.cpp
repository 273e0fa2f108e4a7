// Signatures of certificate files and of the QR summary line.
#include "certificate/certificate_signature.hpp"

#include "util/base64.hpp"
#include "util/sha256.hpp"

namespace vorn {

std::string certificate_summary_line(const SanitizationCertificate& certificate, std::string_view file_text) {
  return summary_line_for_digest(certificate, sha256_hex(file_text));
}

// The text is signed as it stands, so a change in the order, names or separators makes earlier
// summary signatures fail. The fingerprint must be set before the call: its first 32 characters go
// in, or all of it when shorter, and an unset one leaves ";key=" empty.
std::string summary_line_for_digest(const SanitizationCertificate& c, std::string_view file_digest) {
  return "VS1;id=" + c.certificate_id + ";status=" + c.sanitization_status + ";items=" + std::to_string(c.total_items) +
         ";ok=" + std::to_string(c.successful_items) + ";failed=" + std::to_string(c.failed_items) +
         ";bytes=" + std::to_string(c.total_bytes) + ";completed=" + c.timestamp_completed +
         ";sha256=" + std::string(file_digest) + ";key=" + c.key_fingerprint.substr(0, 32);
}

std::string certificate_qr_text(const SanitizationCertificate& certificate, std::string_view file_text) {
  return qr_text_for_digest(certificate, sha256_hex(file_text));
}

std::string qr_text_for_digest(const SanitizationCertificate& certificate, std::string_view file_digest) {
  std::string text = summary_line_for_digest(certificate, file_digest);
  // The signature comes after the line it covers, so a checker has to cut the text at ";sig="
  // before verifying.
  if (!certificate.summary_signature.empty()) text += ";sig=" + certificate.summary_signature;
  return text;
}

Status sign_certificate(SanitizationCertificate& certificate, std::string_view file_text, const Ed25519Key& key) {
  const Result<std::string> signature = key.sign(file_text);
  // A failed signing leaves the certificate untouched.
  if (!signature.is_ok()) return signature.status();
  return set_signature(certificate, signature.value(), sha256_hex(file_text), key);
}

Status set_signature(SanitizationCertificate& certificate, std::string_view file_signature,
                     std::string_view file_digest, const Ed25519Key& key) {
  certificate.signature = base64_encode(file_signature);
  // Must come before the summary is signed, because the summary line includes the fingerprint.
  certificate.key_fingerprint = key.fingerprint();
  const Result<std::string> summary = key.sign(summary_line_for_digest(certificate, file_digest));
  if (!summary.is_ok()) return summary.status();
  certificate.summary_signature = base64_encode(summary.value());
  return Status::ok();
}

void adopt_signature(SanitizationCertificate& certificate, std::string_view file_text, std::string_view signature_text,
                     const Ed25519Key* key) {
  const std::optional<std::string> signature = signature_bytes(signature_text);
  if (!signature) return;
  const bool is_checked = key != nullptr && key->verify(file_text, *signature);
  adopt_checked_signature(certificate, signature_text, is_checked, is_checked ? sha256_hex(file_text) : "", key);
}

void adopt_checked_signature(SanitizationCertificate& certificate, std::string_view signature_text, bool is_checked,
                             std::string_view file_digest, const Ed25519Key* key) {
  const std::optional<std::string> signature = signature_bytes(signature_text);
  if (!signature) return;
  certificate.signature = base64_encode(*signature);
  if (!is_checked || key == nullptr) return;
  certificate.key_fingerprint = key->fingerprint();
  if (const Result<std::string> summary = key->sign(summary_line_for_digest(certificate, file_digest));
      summary.is_ok()) {
    certificate.summary_signature = base64_encode(summary.value());
  }
}

std::optional<std::string> signature_bytes(std::string_view signature_text) {
  std::optional<std::string> signature = base64_decode(signature_text);
  if (!signature || signature->size() != 64) return std::nullopt;
  return signature;
}

std::string signature_file_name(std::string_view certificate_file_name) {
  return std::string(certificate_file_name) + ".sig";
}

}  // namespace vorn
