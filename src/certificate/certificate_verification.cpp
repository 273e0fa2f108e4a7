// Signature, seal and consistency checks of a certificate handed in.
#include "certificate/certificate_verification.hpp"

#include "certificate/certificate_json.hpp"
#include "certificate/page_record_markers.hpp"
#include "util/base64.hpp"
#include "util/json_text.hpp"

namespace vorn {
namespace {

// Tries each known key over the exact bytes of `file_text` and stops at the first that verifies.
// Only that path sets `report.signed_by`, which `page_check` later needs to find the signer, so
// `verify_certificate` must call this first. Without a match the function still tells the cases
// apart, going by the fingerprint the document names.
VerificationCheck signature_check(std::string_view file_text, std::string_view signature_text,
                                  const std::vector<KnownKey>& keys, std::string_view named_fingerprint,
                                  VerificationReport& report) {
  VerificationCheck check{"Signature", false, {}};
  // Returning here leaves `report.key_fingerprint` empty, even when the caller passed a named
  // fingerprint.
  if (signature_text.empty()) {
    check.detail = "No signature came with the record: nothing shows who issued it or that it is unchanged.";
    return check;
  }
  const std::optional<std::string> signature = base64_decode(signature_text);
  // An Ed25519 signature is 64 bytes, which is 88 characters of padded Base64. Text that does not
  // decode and text of another length get the same answer, before any key is tried.
  if (!signature || signature->size() != 64) {
    check.detail = "The signature is not a Base64 Ed25519 signature (64 bytes).";
    return check;
  }
  for (const KnownKey& known : keys) {
    if (known.key != nullptr && known.key->verify(file_text, *signature)) {
      check.passed = true;
      report.signed_by = known.label;
      report.key_fingerprint = known.key->fingerprint();
      check.detail = "Signed by " + known.label + " (key " + grouped_fingerprint(report.key_fingerprint) +
                     "); the record is byte for byte what that key signed.";
      return check;
    }
  }
  // From here the fingerprint is only what the document claims, not a key that verified.
  // `signed_by` stays empty, and that is how a reader of the report can tell the two apart.
  report.key_fingerprint = std::string(named_fingerprint);
  bool is_named_key_known = false;
  for (const KnownKey& known : keys) {
    // The empty test keeps a document that names no key out of the comparison, so it ends in the
    // last, most general message below.
    if (known.key != nullptr && !named_fingerprint.empty() && known.key->fingerprint() == named_fingerprint) {
      is_named_key_known = true;
    }
  }
  // The named key is among the known ones and was already tried above without success, so an
  // unknown key is ruled out as the reason.
  if (is_named_key_known) {
    check.detail = "The signature does not match the record: it was changed after it was signed.";
  } else if (!named_fingerprint.empty()) {
    check.detail = "Signed with key " + grouped_fingerprint(named_fingerprint) +
                   ", which this installation does not trust (add its public key to check it), or the record "
                   "was changed after it was signed.";
  } else {
    check.detail = "The signature matches no key this installation trusts: the record was changed after it was "
                   "signed, the signature belongs to another record, or it was signed by a key not trusted here.";
  }
  return check;
}

std::string count_text(std::uint64_t stated, std::uint64_t counted) {
  return "states " + std::to_string(stated) + ", the items count " + std::to_string(counted);
}

// Counts, totals and status against the items.
void consistency_checks(const SanitizationCertificate& c, std::vector<VerificationCheck>& checks) {
  // The recount from the items is the reference for the first two checks. Each check is pushed
  // whether it passes or not, so one mismatch does not hide the next.
  const std::uint64_t items = c.items.size();
  std::uint64_t succeeded = 0;
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    if (string_member(c.items[i], "status") == "SUCCESS") ++succeeded;
  }
  checks.push_back({"Item count", c.total_items == items,
                    c.total_items == items ? std::to_string(items) + " item(s), as stated."
                                           : "The record " + count_text(c.total_items, items) + "."});
  // Every item whose status is not exactly SUCCESS counts as failed. With 5 items of which 3 say
  // SUCCESS, the record must state 3 and 2. The subtraction cannot wrap, since `succeeded` never
  // exceeds `items`.
  const bool counts_match = c.successful_items == succeeded && c.failed_items == items - succeeded;
  checks.push_back({"Outcome counts", counts_match,
                    counts_match ? std::to_string(succeeded) + " destroyed, " + std::to_string(items - succeeded) +
                                       " failed, as stated."
                                 : "Destroyed: " + count_text(c.successful_items, succeeded) + "; failed: " +
                                       count_text(c.failed_items, items - succeeded) + "."});
  const std::string& status = c.sanitization_status;
  // This compares the status with the counts the record states, not with the recount; a difference
  // between those two is reported by the check above.
  const bool status_fits = (status == "SUCCESS" && c.failed_items == 0) ||
                           (status == "PARTIAL_FAILURE" && c.successful_items > 0) ||
                           (status == "FAILED" && c.successful_items == 0);
  checks.push_back({"Status", status_fits,
                    status_fits ? "\"" + status + "\" fits the counts."
                                : "\"" + status + "\" does not fit " + std::to_string(c.successful_items) +
                                      " destroyed and " + std::to_string(c.failed_items) + " failed item(s)."});
}

// Capital hex digits are refused too, so a digest written in upper case does not count as one.
bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The result is a view into `text` and lives no longer than it. A missing `open`, a missing
// `close` and nothing between them all give an empty view, so callers cannot tell these apart.
std::string_view between(std::string_view text, std::string_view open, std::string_view close) {
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  const std::size_t from = start + open.size();
  const std::size_t end = text.find(close, from);
  return end == std::string_view::npos ? std::string_view() : text.substr(from, end - from);
}

}  // namespace

// A page as it was issued: its own signature, by the very key that signed its record.
VerificationCheck page_check(const PageSeal& page, const std::vector<KnownKey>& keys, const VerificationReport& report) {
  VerificationCheck check{"Page as issued", false, {}};
  if (page.signature_text.empty()) {
    check.detail = "This page carries no signature of its own (it was saved by an earlier version, or its record "
                   "was not signed here): what it shows cannot be checked against its record. Verify its JSON file "
                   "with its .sig instead.";
    return check;
  }
  const Ed25519Key* signer = nullptr;
  for (const KnownKey& known : keys) {
    // Label and fingerprint must both match what `signature_check` stored. The test for an empty
    // `signed_by` matters because the report may then hold a fingerprint the document merely
    // named.
    if (known.key != nullptr && !report.signed_by.empty() && known.label == report.signed_by &&
        known.key->fingerprint() == report.key_fingerprint) {
      signer = known.key;
    }
  }
  if (signer == nullptr) {
    check.detail = "What the page shows cannot be checked: its record's signature did not verify with a known key.";
    return check;
  }
  const std::optional<std::string> signature = base64_decode(page.signature_text);
  // Text that is not Base64 leaves `signature` empty, so `verify` is not called and the page is
  // reported as changed.
  check.passed = signature && signer->verify(page.message, *signature);
  check.detail = check.passed ? "The page is exactly as it was issued with this record."
                              : "The page was changed after it was issued: what it shows is not what its signed "
                                "record says.";
  return check;
}

VerificationReport verify_certificate(std::string_view file_text, std::string_view signature_text,
                                      const std::vector<KnownKey>& keys, std::string_view named_fingerprint,
                                      const PageSeal* page) {
  VerificationReport report;
  report.checks.push_back(signature_check(file_text, signature_text, keys, named_fingerprint, report));
  // This comes after the signature check, whose result it reads from `report`, and before parsing,
  // so both answers are given even when the record cannot be read.
  if (page != nullptr) report.checks.push_back(page_check(*page, keys, report));
  Result<SanitizationCertificate> record = read_certificate_text(file_text);
  if (!record.is_ok()) {
    report.checks.push_back({"Readable record", false,
                             "The file is not a complete certificate record: " + record.status().message()});
    return report;
  }
  const SanitizationCertificate& c = record.value();
  report.certificate_id = c.certificate_id;
  Json said = certificate_json_object(c);
  // The items are left out of the report, but the checks below still use them through `c`.
  said.erase("items");
  report.record = std::move(said);
  // The seal is computed again from these four members alone, so a changed item path does not show
  // here.
  const bool seal_matches =
      integrity_seal(c.certificate_id, c.sanitization_status, c.total_items, c.total_bytes) == c.integrity_seal_sha256;
  report.checks.push_back({"Seal", seal_matches,
                           seal_matches ? "The SHA-256 seal matches the id, status, item count and bytes."
                                        : "The seal does not match the id, status, item count and bytes."});
  consistency_checks(c, report.checks);
  report.is_valid = true;
  // The verdict starts as true and one failed check turns it false. The early return for an
  // unreadable record leaves the default, false.
  for (const VerificationCheck& check : report.checks) report.is_valid = report.is_valid && check.passed;
  return report;
}

std::optional<std::string> page_assembly_refusal(std::string_view html) {
  // `read_page_record` takes the first match of each marker, so a second one would be silently
  // ignored there; this function finds it.
  for (std::string_view marker : {kRecordBlockOpen, kSignatureAttribute, kFingerprintAttribute, kRecordDigestAttribute,
                                  kPageSignatureAttribute}) {
    const std::size_t first = html.find(marker);
    if (first != std::string_view::npos && html.find(marker, first + marker.size()) != std::string_view::npos) {
      return "This page carries two certificate records or signatures: it was put together from more than one "
             "page, and is not verified.";
    }
  }
  return std::nullopt;
}

std::optional<PageRecord> read_page_record(std::string_view html) {
  // The braces fill the members in declared order: file text, signature, fingerprint, digest,
  // seal. The empty ones are set below when the page has them.
  PageRecord page{{}, std::string(between(html, kSignatureAttribute, "\"")),
                  std::string(between(html, kFingerprintAttribute, "\"")), {}, {}};
  // The text the page was signed over: its seal's content emptied.
  const std::size_t seal_at = html.find(kPageSignatureAttribute);
  // `message` is a full copy of `html`, so offsets found in `html` hold in it as well. Only the
  // characters between the quotes are erased; the attribute and both quotes stay. Without a seal
  // the whole page remains and `signature_text` is empty.
  page.seal.message = std::string(html);
  if (seal_at != std::string_view::npos) {
    const std::size_t start = seal_at + kPageSignatureAttribute.size();
    const std::size_t end = html.find('"', start);
    if (end != std::string_view::npos) {
      page.seal.signature_text = std::string(html.substr(start, end - start));
      page.seal.message.erase(start, end - start);
    }
  }
  const std::string_view block = between(html, kRecordBlockOpen, "</script>");
  if (block.empty()) {
    // A digest only counts where no record block is: a page carrying both is judged by its record.
    page.record_digest = std::string(between(html, kRecordDigestAttribute, "\""));
    // Neither a record nor a well-formed digest means there is nothing to verify.
    if (!is_sha256_hex(page.record_digest)) return std::nullopt;
    return page;
  }
  std::optional<std::string> file_text = base64_decode(block);
  if (!file_text) return std::nullopt;
  page.file_text = std::move(*file_text);
  return page;
}

// `is_valid` and `signed_by` keep their defaults, since no signature is checked here; the
// fingerprint is only the one the page names.
VerificationReport page_without_record_report(const PageRecord& page) {
  VerificationReport report;
  report.is_record_missing = true;
  report.key_fingerprint = page.key_fingerprint;
  report.checks.push_back(
      {"Record on the page", false,
       "This page does not carry its record (a certificate with too many items to list on one page): verify "
       "the JSON file with its .sig instead. The page names the JSON file's SHA-256 as " +
           page.record_digest + "."});
  return report;
}

}  // namespace vorn
