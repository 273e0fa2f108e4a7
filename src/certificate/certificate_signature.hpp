// Signed certificates. The signature is Ed25519 over the exact bytes of the record's
// JSON file and travels beside it ("cert_<id>.json.sig": the Base64 text of the 64
// signature bytes, one line). The QR code of the printed page carries a summary line
// with a signature of its own, so paper can be checked without the file:
//
//   VS1;id=<id>;status=<status>;items=<n>;ok=<n>;failed=<n>;bytes=<n>;completed=<time>;
//   sha256=<digest of the JSON file>;key=<first 32 digits of the key fingerprint>;sig=<Base64>
//
// (one line, no spaces around ';'). The signature covers every byte before ";sig=".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "certificate/certificate_record.hpp"
#include "util/ed25519.hpp"

namespace vorn {

// The summary line without its signature, for the record whose JSON file is `file_text`.
std::string certificate_summary_line(const SanitizationCertificate& certificate, std::string_view file_text);

// The QR text: the summary line and, when the record has one, its signature.
std::string certificate_qr_text(const SanitizationCertificate& certificate, std::string_view file_text);

// The same two from the file's digest (certificate_file_digest), for a record too big
// to be held as one text.
std::string summary_line_for_digest(const SanitizationCertificate& certificate, std::string_view file_digest);
std::string qr_text_for_digest(const SanitizationCertificate& certificate, std::string_view file_digest);

// Signs `file_text` (the record's JSON file) and the summary line with `key`, filling
// the record's signature members. Fails only when the key cannot sign.
Status sign_certificate(SanitizationCertificate& certificate, std::string_view file_text, const Ed25519Key& key);

// The same from a signature already made over the file (whose SHA-256 is `file_digest`),
// for a file signed as it was read back rather than held.
Status set_signature(SanitizationCertificate& certificate, std::string_view file_signature,
                     std::string_view file_digest, const Ed25519Key& key);

// A record read back with the Base64 text of its .sig file: the signature is kept as
// read; the fingerprint and the summary signature are filled only when `key` checks
// the signature over `file_text`, so nothing changed is ever signed anew.
void adopt_signature(SanitizationCertificate& certificate, std::string_view file_text, std::string_view signature_text,
                     const Ed25519Key* key);

// The same for a file whose signature was checked as it was read in pieces:
// `is_checked` says whether `key` checked it, `file_digest` is the file's SHA-256.
void adopt_checked_signature(SanitizationCertificate& certificate, std::string_view signature_text, bool is_checked,
                             std::string_view file_digest, const Ed25519Key* key);

// The 64 bytes a .sig file's text stands for; nothing when it holds anything else.
std::optional<std::string> signature_bytes(std::string_view signature_text);

// "cert_<id>.json.sig" beside "cert_<id>.json".
std::string signature_file_name(std::string_view certificate_file_name);

}  // namespace vorn
