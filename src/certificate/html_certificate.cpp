// The printable HTML certificate: one self-contained page (logo, CSV ledger and QR code
// inline) that reads the same in the console's frame, from the API and from disk.
// Every record value is escaped before it enters the page (html_page_values.cpp).
#include "certificate/certificate_documents.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/flat_item.hpp"
#include "certificate/html_page_values.hpp"
#include "certificate/html_sections.hpp"
#include "certificate/page_record_markers.hpp"
#include "certificate/record_file_reader.hpp"
#include "platform/platform.hpp"
#include "util/json_text.hpp"
#include "util/sha256.hpp"

namespace vorn {
namespace html {
namespace {

// The marker constants end inside an open attribute, so the value and the closing quote are added
// here. read_page_record searches for the same constants and cuts at the next quote; a change to
// this layout has to be made on both sides. The fingerprint is written only together with a
// signature, and the digest only on an abridged page.
std::string head(const PageValues& page) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n" +
         (page.signature.empty() ? std::string()
                                 : std::string(kSignatureAttribute) + page.signature + "\">\n" +
                                       std::string(kFingerprintAttribute) + page.key_fingerprint + "\">\n") +
         (page.is_abridged ? std::string(kRecordDigestAttribute) + page.record_digest + "\">\n" : std::string()) +
         "<title>VORN SHREDDER Sanitization Certificate - " + page.id + "</title>\n<style>" + style_sheet() +
         "</style>\n</head>\n";
}

// The record itself, byte for byte, so the saved page alone can be verified; a big
// record stays out of its page, which names the record's digest instead.
std::string record_block(const PageValues& page) {
  // This is the same flag that makes head write the digest, so a page carries either its record or
  // the digest, not both.
  if (page.is_abridged) return {};
  // The Base64 alphabet has no "<", so the data cannot close the script element early.
  // read_page_record takes everything up to the closing tag as the record, so no extra text may be
  // placed between the two.
  return std::string(kRecordBlockOpen) + page.record_base64 + "</script>\n";
}

// Tests the same field as head, so the visible line and the hidden signature attribute agree on
// whether the page is signed.
std::string signature_line(const PageValues& page) {
  if (page.signature.empty()) {
    return "<div class=\"signature-proof\">Not digitally signed: only the seal below protects this record.</div>";
  }
  // The grouped form is for people to read. The plain fingerprint in the head is the one that can
  // be compared with a key's own.
  return "<div class=\"signature-proof\">Digitally signed (Ed25519) by key <span class=\"mono\">" +
         page.key_fingerprint_grouped + "</span></div>";
}

// A saved copy opened from disk has no server behind the download link, so the link
// then saves the page itself. Inside the console's frame the console has its own buttons.
constexpr const char* kActionScript = R"JS(<script>
(function () {
  var bar = document.getElementById('actionBar');
  var inFrame = true;
  try { inFrame = window.self !== window.top; } catch (e) { inFrame = true; }
  if (inFrame) { bar.style.display = 'none'; }
  var link = document.getElementById('downloadHtmlLink');
  link.addEventListener('click', function () {
    var protocol = window.location.protocol;
    if (protocol === 'http:' || protocol === 'https:') { return; }
    var page = '<!DOCTYPE html>\n' + document.documentElement.outerHTML;
    link.href = URL.createObjectURL(new Blob([page], { type: 'text/html' }));
  });
})();
</script>
)JS";

// The script has to come after the markup: it looks up actionBar and downloadHtmlLink by id as
// soon as it is parsed, and would find nothing if it ran earlier. Renaming either id means
// changing the script too. The script adds the doctype by hand because outerHTML leaves it out.
std::string action_bar(const PageValues& page) {
  return "<div class=\"action-bar\" id=\"actionBar\">"
         "<button type=\"button\" onclick=\"window.print()\">🖨️ Print / Save as PDF</button>"
         "<a id=\"downloadHtmlLink\" class=\"secondary\" href=\"/api/certificate/download?id=" +
         page.id + "\" download=\"VornShredder_Certificate_" + page.id +
         ".html\">💾 Download HTML Certificate</a>"
         "<a class=\"secondary\" href=\"" +
         page.csv_href + "\" download=\"VornShredder_Ledger_" + page.id + ".csv\">📊 Export CSV Ledger</a></div>\n" +
         kActionScript;
}

// The logo is a data URI, so it also shows when the page is opened from disk. The verdict is
// chosen in the page values and only drawn here.
std::string header(const PageValues& page) {
  return "<header class=\"cert-header\"><div class=\"brand\"><img src=\"" + page.logo_data_uri +
         "\" alt=\"Vorn Shredder\" width=\"44\" height=\"44\"><div><div class=\"brand-name\">VORN SHREDDER</div>"
         "<div class=\"brand-slogan\">Secure Today. Private Forever.</div></div></div>"
         "<div class=\"header-centre\"><div class=\"record-kind\">OFFICIAL AUDIT RECORD</div>"
         "<div class=\"record-compliance\">NIST SP 800-88 Rev. 2 &amp; DoD 5220.22-M Compliance</div></div>"
         "<div class=\"medallion\">" +
         medallion_svg(page.medallion_verdict) + "</div></header>";
}

std::string title(const PageValues& page) {
  return "<div class=\"title-block\"><h1 class=\"main-title\">CERTIFICATE OF SANITIZATION</h1>"
         "<div class=\"divider\">◆</div><div class=\"subtitle\">DATA SANITIZATION &amp; COMPLIANCE VERIFICATION</div>"
         "<p class=\"notice\">" +
         page.notice + "</p></div>";
}

// Returns nothing when all four client fields are empty, which leaves the ribbon out of the page.
// Otherwise the owner row is present and the other rows appear only where there is a value.
std::string client_ribbon(const PageValues& page) {
  if (page.client_company.empty() && page.client_address.empty() && page.client_contact.empty() &&
      page.client_notes.empty()) {
    return {};
  }
  // If only the notes are filled in, the ribbon has two rows: the owner, taken from the
  // organization, and the audit reference.
  const std::string owner = page.client_company.empty() ? page.organization : page.client_company;
  std::string rows = "<tr><th>Asset Owner / Organization:</th><td>" + owner + "</td></tr>";
  if (!page.client_address.empty()) rows += "<tr><th>Address:</th><td>" + page.client_address + "</td></tr>";
  if (!page.client_contact.empty()) rows += "<tr><th>Email / Contact:</th><td>" + page.client_contact + "</td></tr>";
  if (!page.client_notes.empty()) {
    rows += "<tr><th>Project / Audit Reference:</th><td>" + page.client_notes + "</td></tr>";
  }
  return "<div class=\"client-ribbon\"><table>" + rows + "</table></div>";
}

// Both arguments go into the page as markup, because the Status cell passes a finished pill. Plain
// text must therefore be escaped before it gets here.
std::string info_cell(const std::string& label, const std::string& value) {
  return "<div><div class=\"info-label\">" + label + "</div><div class=\"info-value\">" + value + "</div></div>";
}

std::string info_ribbon(const PageValues& page) {
  return "<div class=\"info-ribbon\">" + info_cell("Certificate ID", page.id) + info_cell("Issue Date", page.end) +
         info_cell("Certificate Type", page.certificate_type) + info_cell("Status", pill_html(status_pill(page))) +
         "</div>";
}

// Like info_cell, this inserts its arguments unchanged, so a value taken from a record has to
// arrive escaped.
std::string row(const std::string& label, const std::string& value) {
  return "<div class=\"panel-row\"><span>" + label + "</span><span>" + value + "</span></div>";
}

// A record that names its device, tool and check says them; an older one keeps the
// fixed rows it was issued with.
std::string media_rows(const PageValues& page) {
  if (!page.has_evidence) {
    return row("Tool / Software", "Sanitization Engine v2.0.0 Native") + row("Storage Media", page.storage);
  }
  return row("Tool / Software", page.tool) + row("Storage Media", page.storage) +
         row("Device Make / Model", page.device) + row("Device Serial Number", page.device_serial);
}

std::string verification_rows(const PageValues& page, bool ok) {
  if (!page.has_evidence) {
    return row("Verification Method", "Multi-Point Sector Readback") +
           row("Forensic Result", ok ? "Sanitization Overwrite Validated" : "Completed with exceptions (see items)") +
           row("Data Recovery Risk", ok ? "Negligible (Overwritten)" : "Present for failed items") +
           row("Readback Status", ok ? "Verified Clean Against Standard Pattern" : "See item results");
  }
  // Validated only where it was read back; the blank is for the organisation's reviewer.
  return row("Verification Method", page.verification_method) +
         row("Forensic Result", !ok                ? "Completed with exceptions (see items)"
                                : page.is_read_back ? "Sanitization Overwrite Validated"
                                                    : "Overwrite completed; not read back") +
         row("Data Recovery Risk", ok ? "Negligible (Overwritten)" : "Present for failed items") +
         row("Readback Status", page.verification_result) +
         row("Validated By", page.validated_by.empty() ? "<span style=\"display:inline-block;min-width:120px;border-bottom:1px solid #94a3b8\">&nbsp;</span>"
                                                       : page.validated_by);
}

std::string panels(const PageValues& page) {
  // Off a SUCCESS record the assurance rows state the outcome instead of a clean result.
  const bool ok = page.is_success;
  return "<div class=\"panels\">"
         "<div class=\"panel\"><h3>📄 Sanitization Details</h3>" +
         row("Standard Reference", page.standard) + row("Sanitization Method", page.method) +
         row("Scope", "File-level (logical) sanitization of the listed items") +
         row("Technique", "Logical Overwrite (" + page.passes + " Pass" + page.pass_suffix + ")") +
         media_rows(page) + row("Filesystem", page.filesystem + " (" + page.mount + ")") +
         "</div><div class=\"panel\"><h3>⚙️ Execution Details</h3>" + row("Start Time (UTC)", page.start) +
         row("End Time (UTC)", page.end) + row("Total Duration", page.duration + " seconds") +
         row("Items Sanitized", page.items_sanitized) +
         row("Operator", page.operator_name) + row("System Hostname", page.host) +
         "</div><div class=\"panel\"><h3>🔍 Verification &amp; Overwrite Assurance</h3>" + verification_rows(page, ok) +
         "</div><div class=\"panel\"><h3>🔏 Cryptographic Identifiers</h3>" +
         row("Integrity Hash Type", "SHA-256 (FIPS 180-4)") + row("Entropy Standard", "CSPRNG (NIST SP 800-90A)") +
         row("Audit Record State", "Cryptographically Sealed") +
         "<div class=\"seal-label\">Integrity Seal (SHA-256 over the record's fields):</div><div class=\"seal-box mono\">" + page.seal +
         "</div></div></div>";
}

// Where the names of removed items may still be read, as measured (PERFORMANCE.md,
// "Names left"). On ext4 the kernel clears a removed entry and the engine writes a
// removed folder's blocks out before the removal, so only the journal is left; the
// journal erase needs root, so the note never counts on it. Elsewhere (btrfs writes
// each change of its metadata to new blocks) freed blocks keep the names.
constexpr std::string_view kExt4NamesNote =
    "File and folder names are not part of the overwrite. On ext4 (Linux 5.14 and later) a removed entry is "
    "cleared in its directory block, and each removed folder's blocks were written to the device before the "
    "folder was removed, so they keep no names of its items; the file system's journal may still hold earlier "
    "names of the items until it is overwritten.";
constexpr std::string_view kOtherNamesNote =
    "File and folder names are not part of the overwrite: the file system may keep the original names in freed "
    "directory or metadata blocks (on btrfs, earlier copies of its metadata) and in its journal until they are "
    "reused.";

// Windows keeps both in places no overwrite of a file reaches; deleting shadow copies
// is the operator's own choice, never the program's.
constexpr std::string_view kWindowsNamesNote =
    "File and folder names are not part of the overwrite: NTFS may keep the original names in its change "
    "journal (USN) and in freed file records until they are reused, and Volume Shadow Copies of the volume, where "
    "the system keeps them, may hold earlier copies of the files and their names. This program never deletes "
    "shadow copies; an administrator may (vssadmin delete shadows).";

std::string_view names_note_of(const std::string& filesystem) {
  if (filesystem == "EXT4") return kExt4NamesNote;
  if (filesystem == "NTFS" || filesystem == "REFS") return kWindowsNamesNote;
  return kOtherNamesNote;
}

// What the record found its Windows volume keeps, in the general note's place.
std::string retained_copies_note(const RetainedCopiesRecord& retained) {
  return "File and folder names are not part of the overwrite. Checked on " + escape(retained.volume) +
         " when this record was made: Volume Shadow Copies: " + escape(retained.shadow_copies) +
         "; change journal (USN): " + escape(retained.change_journal) +
         ". Freed file records may also keep names until they are reused. This program never deletes shadow "
         "copies or the journal: that is an administrator's own choice (shadow copies: vssadmin delete shadows).";
}

std::string declaration(const PageValues& page, const SanitizationCertificate& certificate) {
  const std::string css_class = page.is_success ? "declaration" : "declaration declaration-warn";
  const std::string names_note = certificate.retained_copies ? retained_copies_note(*certificate.retained_copies)
                                                             : std::string(names_note_of(page.filesystem));
  return "<div class=\"" + css_class +
         "\"><div class=\"declaration-icon\">🛡️</div><div><h4>Forensic Compliance "
         "Declaration</h4><p>" +
         page.statement + "</p><p class=\"names-note\">" + names_note + "</p></div></div>";
}

// What the code holds and how it is checked: a signed record's summary line (id, outcome,
// counts, the record file's SHA-256) with its Ed25519 signature, or else the link below it.
std::string qr_caption(const PageValues& page) {
  if (!page.has_signed_summary || page.key_fingerprint.empty()) return "The code holds the verification link below";
  return "The code holds a signed text line: this record's id, outcome, counts and the SHA-256 of its JSON "
         "file, with an Ed25519 signature. Check it in Verify a Certificate, or with openssl against the key " +
         page.key_fingerprint.substr(0, 16) + "&hellip;";
}

std::string attestation(const PageValues& page) {
  return "<div class=\"attestation\"><div class=\"signature\"><span class=\"attested-badge\">🔒 Cryptographically "
         "Attested</span><div class=\"signature-line\"></div><div class=\"signature-role\">Authorized Attesting "
         "Officer</div><div class=\"signature-name\">" +
         page.operator_name + "</div><div class=\"signature-org\">" + page.attesting_organization +
         "</div></div><div class=\"stamp\">" + stamp_svg(page.is_success) + "</div><div class=\"qr-column\"><div class=\"qr-box\">" +
         page.qr_svg +
         "</div><div><div class=\"qr-caption\">" + qr_caption(page) + "</div><div class=\"qr-link\">" +
         page.verification_link + "</div><div class=\"motto\">"
         "<div>Data Security</div><div>Digital Privacy</div><div>A Better Tomorrow</div></div></div></div></div>";
}

// The link opens in a new tab, and its rel value keeps the opened page from getting a handle on
// this one or a referrer from it.
std::string bottom_ribbon(const PageValues& page) {
  return "<div class=\"bottom-ribbon\"><div><strong>CERTIFIED DATA SANITIZATION</strong>Issued by VornTech &bull; "
         "<a href=\"" +
         page.vendor_site_url + "\" target=\"_blank\" rel=\"noopener noreferrer\">" + page.vendor_site_name +
         "</a></div><div class=\"right\"><strong>AUDITED SANITIZATION RECORD</strong>"
         "Tamper-Evident SHA-256 Digest &bull; Cryptographically Sealed</div></div>";
}

std::string page_text(const PageValues& page, const SanitizationCertificate& certificate) {
  return head(page) + "<body>\n" + action_bar(page) + "<div class=\"cert-frame main-frame\">" + corner_flourishes() +
         "<div class=\"cert-inner\">" + header(page) + title(page) + client_ribbon(page) + info_ribbon(page) +
         target_asset_section(page) + volume_section(certificate) + panels(page) + declaration(page, certificate) + attestation(page) + bottom_ribbon(page) +
         signature_line(page) + "</div></div>\n" + annexure(page) + "\n" + record_block(page) + "</body>\n</html>\n";
}

}  // namespace
}  // namespace html

// Shorthand for callers without page options; it forwards to the overload below, so the page is
// put together in one place.
std::string render_html_certificate(const SanitizationCertificate& certificate) {
  return render_html_certificate(certificate, CertificatePageOptions{});
}

namespace {

std::string render_page(const SanitizationCertificate& certificate, const CertificatePageOptions& options,
                        const html::AbridgedFacts* facts) {
  const html::PageValues page = html::page_values(certificate, options, facts);
  std::string text = html::page_text(page, certificate);
  if (!options.sign_page || page.signature.empty()) return text;
  // The element goes right after the record's signature, its content left empty while
  // the page is signed.
  const std::string empty_seal = std::string(kPageSignatureAttribute) + "\">\n";
  const std::size_t at = text.find(kFingerprintAttribute);
  const std::size_t line_end = at == std::string::npos ? std::string::npos : text.find('\n', at);
  if (line_end == std::string::npos) return text;
  text.insert(line_end + 1, empty_seal);
  const std::optional<std::string> seal = options.sign_page(text);
  if (!seal) {
    text.erase(line_end + 1, empty_seal.size());
    return text;
  }
  text.insert(line_end + 1 + kPageSignatureAttribute.size(), *seal);
  return text;
}

}  // namespace

std::string render_html_certificate(const SanitizationCertificate& certificate, const CertificatePageOptions& options) {
  return render_page(certificate, options, nullptr);
}

Result<std::string> render_html_certificate_from_file(
    const std::filesystem::path& file, const Ed25519Key* key,
    const std::function<CertificatePageOptions(const SanitizationCertificate&)>& options_for) {
  Result<RecordFileReader> opened = RecordFileReader::open(file);
  if (!opened.is_ok()) return opened.status();
  RecordFileReader& reader = opened.value();
  const Result<std::string> signature_text = platform::read_whole_file(file.string() + ".sig");
  const std::optional<std::string> signature =
      signature_text.is_ok() ? signature_bytes(signature_text.value()) : std::nullopt;

  // One reading: the digest and the signature's hash over the bytes, the listed and the
  // failed items from the items.
  Sha256 digest;
  CertificateItemList listed;
  html::AbridgedFacts facts;
  const auto take_item = [&](std::size_t index, std::string_view text) -> Status {
    const Json item = read_item(text);
    if (item.is_discarded()) return Status::invalid("certificate: an item does not read as JSON");
    // Only a run of follow-up rows that nothing follows is the job's last stage.
    if (is_follow_up_wipe_note(string_member(item, "error", ""))) {
      facts.trailing_stages.emplace_back(index, item);
    } else {
      facts.trailing_stages.clear();
    }
    if (index < html::kFullPageItemLimit) {
      listed.push_back(item);
    } else if (html::is_failed_item(item) && ++facts.failed_after_listed <= html::kListedFailedItemLimit) {
      facts.listed_failed.emplace_back(index, item);
    }
    return Status::ok();
  };
  Status read = Status::ok();
  bool is_checked = false;
  if (signature && key != nullptr) {
    is_checked = key->verify_replayed(
        [&](const Ed25519Key::MessagePieces& take) {
          read = reader.read_to_end({[&](std::string_view bytes) {
                                       take(bytes);
                                       digest.update(bytes);
                                     },
                                     take_item});
          return read;
        },
        *signature);
  } else {
    read = reader.read_to_end({[&digest](std::string_view bytes) { digest.update(bytes); }, take_item});
  }
  if (!read.is_ok()) return read;
  Result<SanitizationCertificate> head = reader.head();
  if (!head.is_ok()) return head.status();
  SanitizationCertificate& record = head.value();
  facts.item_total = reader.item_count();
  facts.file_digest = to_lower_hex(digest.finish());
  if (signature_text.is_ok()) {
    adopt_checked_signature(record, signature_text.value(), is_checked, facts.file_digest, key);
  }
  record.items = std::move(listed);
  // A record this small was read whole after all: its page carries it.
  const bool is_abridged = facts.item_total > html::kFullPageItemLimit;
  return render_page(record, options_for(record), is_abridged ? &facts : nullptr);
}

}  // namespace vorn
