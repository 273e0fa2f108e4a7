// The documents an auditor receives: the CSV audit ledger and the printable HTML
// certificate with its QR verification code. Pure functions of the record (the page
// also reads the host name when the record's is blank).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/build_settings.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_record.hpp"
#include "util/ed25519.hpp"

namespace vorn {

// "VornShredder_Ledger_<id>.csv" is the file name the routes and the page use.
std::string render_csv_ledger(const SanitizationCertificate& certificate);
// The same text in pieces of about 64 KiB, each made only when asked for.
TextPieces csv_ledger_pieces(std::shared_ptr<const SanitizationCertificate> certificate);
// The same text of the record in a vault file, read from the file in pieces as the
// ledger is asked for (record_file_reader.hpp): memory holds a piece, never the record.
// The file is read through once before (for the members after the items, which every
// line repeats) and fails here when it is not a record; a fault found later, while the
// pieces are made, fails the piece.
Result<FilePieces> csv_ledger_file_pieces(const std::filesystem::path& file);

struct CertificatePageOptions {
  // "https://host": the host carries the verification page; the page footer links here.
  std::string vendor_site_url = kVendorSiteUrl;
  // Host shown when the record's is blank. Nothing: $COMPUTERNAME, else this machine's
  // host name, else "WORKSTATION".
  std::optional<std::string> fallback_host_name;
  // Signs the finished page (Base64 Ed25519 over its text with an empty page signature)
  // with the key that signed the record; unset, or a record not signed, gives a page
  // without its own signature.
  std::function<std::optional<std::string>(std::string_view page)> sign_page;
};

std::string render_html_certificate(const SanitizationCertificate& certificate);
std::string render_html_certificate(const SanitizationCertificate& certificate, const CertificatePageOptions& options);

// The page of the record in a vault file, read from the file once in pieces: its SHA-256
// and its signature (the ".sig" beside it, checked with `key` as reading the record whole
// checks it) taken on the way, the first items and the failed ones after them kept, no
// more. `options_for` gives the options for the record so read (its signature members
// filled as adopt_signature fills them). The same bytes as render_html_certificate of the
// record read whole.
Result<std::string> render_html_certificate_from_file(
    const std::filesystem::path& file, const Ed25519Key* key,
    const std::function<CertificatePageOptions(const SanitizationCertificate&)>& options_for);

// "https://<host>/software/vornshredder/verify?id=<id, HTML-escaped>&seal=<16 seal characters>",
// the text of the page's QR code. Nothing in it is URL-encoded.
std::string certificate_verification_link(const SanitizationCertificate& certificate,
                                          std::string_view vendor_site_url = kVendorSiteUrl);

}  // namespace vorn
