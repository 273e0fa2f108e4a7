// Reading the record into the escaped, defaulted values of the HTML certificate.
#include "certificate/html_page_values.hpp"

#include <algorithm>
#include <cstdio>

#include "app/embedded_assets.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/qr_code.hpp"
#include "platform/platform.hpp"
#include "util/base64.hpp"
#include "util/utf8_text.hpp"

namespace vorn::html {
namespace {

// Turns one certificate record into the HTML-ready strings a certificate page prints. page_values
// fills the page-wide values in one pass: text is trimmed or defaulted first and escaped last,
// then the outcome wording, the QR code and the ledger link are built from those results. Items
// are not copied: the page keeps a pointer to the record's list, and item_at converts one entry
// per call, so the record has to outlive the page. The pill and badge functions then choose their
// wording from the page's success flag and each item's own state.
bool is_base64_text(std::string_view text) { return !text.empty() && base64_decode(text).has_value(); }

// Strips ASCII white space at both ends; blank text comes back empty, which callers read as "not
// given". For "  Acme \n", first is 2 and last is 5, so 4 characters are kept.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  // Blank text has to leave here: substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

std::string two_decimals(double value) {
  // The buffer size bounds the write, so a very long number is cut instead of running past the
  // array. 3.14159 gives "3.14".
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Tries the sources in order and stops at the first that answers: the record, the caller's
// fallback, the environment, the system, then a fixed word. The result is still raw text, so the
// caller must escape it.
std::string host_text(const SanitizationCertificate& certificate, const CertificatePageOptions& options) {
  std::string host = trimmed(certificate.hostname);
  if (!host.empty()) return host;
  if (options.fallback_host_name) return *options.fallback_host_name;
  if (auto name = platform::environment_text("COMPUTERNAME"); name && !trimmed(*name).empty()) return *name;
  if (auto name = platform::host_name()) return *name;
  return "WORKSTATION";
}

// "https://www.vorntech.example/x" -> "www.vorntech.example".
std::string site_host(std::string_view url) {
  // At most one scheme is removed, and the match is case-sensitive. A URL without a scheme passes
  // through unchanged.
  for (std::string_view scheme : {"https://", "http://"}) {
    if (url.substr(0, scheme.size()) == scheme) {
      url.remove_prefix(scheme.size());
      break;
    }
  }
  return std::string(url.substr(0, url.find_first_of("/?#")));
}

ItemView item_view(const Json& item, std::string_view size_default) {
  ItemView view;
  view.path = escape(string_member(item, "path", ""));
  view.type = escape(string_member(item, "type", "File"));
  view.size = escape(string_member(item, "size_formatted", size_default));
  view.hash = escape(string_member(item, "pre_shred_hash", "N/A"));
  // An item without a status is not taken for a success.
  const std::string status = string_member(item, "status", "");
  view.status = escape(status.empty() ? "NO STATUS" : status);
  view.is_failed = is_failed_item(item);
  view.error = escape(trimmed(string_member(item, "error", "")));
  return view;
}

// Begins with a space because it is joined directly to a number: "1 ITEM WAS", "5 ITEMS WERE".
std::string items_text(std::uint64_t count) { return count == 1 ? " ITEM WAS" : " ITEMS WERE"; }

// Off SUCCESS the notice must not say the specified data has been sanitized: it counts
// what was and what was not, from the record's own counts.
std::string outcome_notice(const SanitizationCertificate& certificate, const std::string& standard,
                           std::uint64_t sanitized) {
  // `standard` arrives already escaped and is inserted as it is; escaping it again would show
  // entities as text.
  const std::string under = "THIS CERTIFICATE RECORDS A SANITIZATION UNDER " + standard + " GUIDANCE ";
  // With no items there are no counts to report, so the recorded status takes their place.
  if (certificate.total_items == 0) {
    return under + "THAT ENDED WITH STATUS " + escape(certificate.sanitization_status) +
           ": NO DATA IS CERTIFIED AS SANITIZED.";
  }
  // REQUIRES sanitized <= total_items, which page_values ensures by clamping; otherwise this
  // unsigned subtraction would wrap. A total of 5 with 3 sanitized reports 2 failed.
  const std::uint64_t failed = certificate.total_items - sanitized;
  return under + "THAT DID NOT COMPLETE: " + std::to_string(sanitized) + " OF " +
         std::to_string(certificate.total_items) + items_text(certificate.total_items) + " SANITIZED; " +
         std::to_string(failed) + " FAILED OR COULD NOT BE VERIFIED: SEE THE LEDGER BELOW.";
}

}  // namespace

bool is_failed_item(const Json& item) { return string_member(item, "status", "") != "SUCCESS"; }

// One pass over the input, so the '&' of an added entity is not escaped again. A second call would
// do that ("&amp;" becomes "&amp;amp;"), so each value must be escaped exactly once. Bytes of
// multi-byte characters are 0x80 or above, match no case and are copied unchanged.
std::string escape(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::string escaped;
  escaped.reserve(valid.size());
  for (char c : valid) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#x27;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string leading_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    // Takes one character's first byte; the inner loop then takes its continuation bytes
    // (10xxxxxx), so a character is not split. For "é1" and a count of 1, end stops at 2.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

// Both members go in unescaped, so the text must already be HTML.
std::string pill_html(const Pill& pill) {
  return "<span class=\"pill " + pill.css_class + "\">" + pill.text + "</span>";
}

namespace {

void count_kinds(PageValues& page) {
  for (std::size_t i = 0; i < page.asset_total; ++i) {
    const Json item = (*page.items)[i];
    const std::string type = string_member(item, "type", "");
    if (type == "file") {
      ++page.files;
    } else if (type == "directory") {
      ++page.folders;
    } else {
      ++page.others;
    }
  }
  page.has_kinds = true;
}

// The follow-up wipes' rows come last in a record (the job's last stage): they are taken
// off the asset list, and on a full page the assets counted by kind. An abridged page
// gets those rows from its reading of the file (`stages`); a record held whole is read here.
void count_assets(PageValues& page, const std::vector<std::pair<std::size_t, Json>>* stages) {
  page.asset_total = page.item_total;
  if (stages != nullptr) {
    for (const auto& stage : *stages) page.stages.push_back(item_view(stage.second, "0 B"));
    page.asset_total -= std::min(stages->size(), page.asset_total);
  } else {
    while (page.asset_total > 0) {
      const Json row = (*page.items)[page.asset_total - 1];
      if (!is_follow_up_wipe_note(string_member(row, "error", ""))) break;
      page.stages.insert(page.stages.begin(), item_view(row, "0 B"));
      --page.asset_total;
    }
  }
  if (!page.is_abridged) {
    count_kinds(page);
    return;
  }
  // The failed rows past the listed ones are assets only: a failed wipe has its own line.
  std::size_t failed_stages = 0;
  for (std::size_t i = 0; i < page.stages.size(); ++i) {
    if (page.stages[i].is_failed && page.asset_total + i >= kFullPageItemLimit) ++failed_stages;
  }
  page.failed_after_listed -= std::min(failed_stages, page.failed_after_listed);
  std::erase_if(page.listed_failed, [&page](const auto& entry) { return entry.first >= page.asset_total; });
}

}  // namespace

PageValues page_values(const SanitizationCertificate& certificate, const CertificatePageOptions& options,
                       const AbridgedFacts* facts) {
  PageValues page;
  page.item_total = facts != nullptr ? facts->item_total : certificate.items.size();
  page.is_success = certificate.sanitization_status == "SUCCESS";
  page.id = escape(certificate.certificate_id);
  page.organization = escape(certificate.organization);
  page.operator_name = escape(certificate.operator_name);
  const std::string company = trimmed(certificate.client_company);
  page.client_company = escape(company);
  page.client_address = escape(trimmed(certificate.client_address));
  page.client_contact = escape(trimmed(certificate.client_contact));
  page.client_notes = escape(trimmed(certificate.client_notes));
  page.host = escape(host_text(certificate, options));
  page.status = escape(certificate.sanitization_status);
  page.standard = escape(certificate.sanitization_standard);
  page.algorithm = escape(certificate.algorithm_name);
  page.total_size = escape(certificate.total_size_formatted);
  page.start = escape(certificate.timestamp_started);
  page.end = escape(certificate.timestamp_completed);
  page.storage = escape(certificate.storage_type);
  page.filesystem = escape(certificate.filesystem);
  page.mount = escape(certificate.mount_point);
  page.statement = escape(certificate.compliance_statement);
  page.seal = escape(certificate.integrity_seal_sha256);
  page.seal_prefix = escape(leading_characters(certificate.integrity_seal_sha256, 20));
  page.passes = std::to_string(certificate.total_passes);
  page.items_count = std::to_string(certificate.total_items);
  // A record that counts no items but lists some must not show 18446744073709551615.
  page.items_minus_one = std::to_string(certificate.total_items > 0 ? certificate.total_items - 1 : 0);
  page.duration = two_decimals(certificate.duration_seconds);
  if (const std::optional<SanitizationEvidence>& evidence = certificate.evidence) {
    page.has_evidence = true;
    page.is_read_back = was_read_back(*evidence);
    page.device = escape(evidence->device_make + " / " + evidence->device_model);
    page.device_serial = escape(evidence->device_serial);
    page.tool = escape(evidence->tool_name + " " + evidence->tool_version);
    page.verification_method = escape(evidence->verification_method);
    page.verification_result = escape(evidence->verification_result);
    page.validated_by = escape(evidence->validated_by);
  }

  // A damaged record may count more successes than items; never show more than the items.
  const std::uint64_t sanitized = std::min(certificate.successful_items, certificate.total_items);
  if (page.is_success) {
    page.items_sanitized = page.items_count + " item(s) (" + page.total_size + ")";
    page.notice = "THIS CERTIFICATE PROVIDES VERIFIABLE EVIDENCE THAT THE SPECIFIED DATA HAS BEEN SANITIZED "
                  "USING AN APPROPRIATE METHOD IN ACCORDANCE WITH " +
                  page.standard + " GUIDANCE.";
    page.medallion_verdict = "AUDIT VERIFIED";
  } else {
    page.items_sanitized =
        std::to_string(sanitized) + " of " + page.items_count + " item(s) (job total " + page.total_size + ")";
    page.notice = outcome_notice(certificate, page.standard, sanitized);
    page.medallion_verdict = certificate.sanitization_status == "PARTIAL_FAILURE" ? "INCOMPLETE" : "NOT VERIFIED";
  }

  page.certificate_type = company.empty() ? "File Sanitization" : "Enterprise Audit";
  page.attesting_organization = company.empty() ? page.organization : page.client_company;
  // NIST SP 800-88 classes overwriting through the file system as Clear, whatever the
  // number of passes or the algorithm's name; Purge needs the device's own commands.
  page.method = "Clear";
  page.pass_suffix = certificate.total_passes >= 2 ? "es" : "";

  page.logo_data_uri = "data:image/png;base64," + base64_encode(embedded_asset("logo.png").value_or(""));
  page.verification_link = certificate_verification_link(certificate, options.vendor_site_url);
  page.has_signed_summary = !certificate.summary_signature.empty();
  // A signed record's QR code carries its signed summary, which paper can be checked
  // against; an unsigned one keeps the verification link. A big record's file is only
  // digested as it is written: neither it nor the ledger enters the page.
  page.is_abridged = page.item_total > kFullPageItemLimit;
  if (page.is_abridged) {
    page.record_digest = facts != nullptr ? facts->file_digest : certificate_file_digest(certificate);
    page.csv_href = "/api/certificate/csv?id=" + page.id;
    page.qr_svg = qr_code_svg(certificate.summary_signature.empty()
                                  ? page.verification_link
                                  : qr_text_for_digest(certificate, page.record_digest));
  } else {
    page.csv_href = "data:text/csv;charset=utf-8;base64," + base64_encode(render_csv_ledger(certificate));
    const std::string file_text = certificate_file_text(certificate);
    page.qr_svg = qr_code_svg(certificate.summary_signature.empty() ? page.verification_link
                                                                    : certificate_qr_text(certificate, file_text));
    page.record_base64 = base64_encode(file_text);
  }
  // Both are Base64 and hex when the record was signed here; anything else is dropped.
  if (is_base64_text(certificate.signature) && is_key_fingerprint(certificate.key_fingerprint)) {
    page.signature = certificate.signature;
    page.key_fingerprint = certificate.key_fingerprint;
    page.key_fingerprint_grouped = grouped_fingerprint(certificate.key_fingerprint);
  }
  page.vendor_site_url = escape(options.vendor_site_url);
  page.vendor_site_name = escape(site_host(options.vendor_site_url));

  // The single-item box falls back to the certificate's total size, every other list to "0 B".
  page.item_size_default = page.item_total == 1 ? certificate.total_size_formatted : "0 B";
  page.items = &certificate.items;
  if (facts != nullptr) {
    page.failed_after_listed = facts->failed_after_listed;
    for (const auto& [index, item] : facts->listed_failed) {
      page.listed_failed.emplace_back(index, item_view(item, page.item_size_default));
    }
  } else if (page.is_abridged) {
    for (std::size_t i = kFullPageItemLimit; i < certificate.items.size(); ++i) {
      const Json item = certificate.items[i];
      if (!is_failed_item(item)) continue;
      if (++page.failed_after_listed <= kListedFailedItemLimit) {
        page.listed_failed.emplace_back(i, item_view(item, page.item_size_default));
      }
    }
  }
  count_assets(page, facts != nullptr ? &facts->trailing_stages : nullptr);
  // What the row counts is said: files and folders, the follow-up wipes apart.
  if (page.has_kinds) {
    // The record's own count, less the stages it counted as done.
    std::size_t stages_done = 0;
    for (const ItemView& stage : page.stages) stages_done += stage.is_failed ? 0 : 1;
    const std::uint64_t assets_done = sanitized > stages_done ? sanitized - stages_done : 0;
    page.items_sanitized = page.is_success ? asset_kinds_text(page) + " (" + page.total_size + ")"
                                           : std::to_string(assets_done) + " of " + asset_kinds_text(page) +
                                                 " (job total " + page.total_size + ")";
  }
  return page;
}

std::size_t item_count(const PageValues& page) { return page.asset_total; }

std::string asset_kinds_text(const PageValues& page) {
  const auto counted = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (!page.has_kinds) return counted(page.asset_total, "item", "items");
  std::vector<std::string> parts;
  if (page.files > 0 || (page.folders == 0 && page.others == 0)) parts.push_back(counted(page.files, "file", "files"));
  if (page.folders > 0) parts.push_back(counted(page.folders, "folder", "folders"));
  if (page.others > 0) parts.push_back(counted(page.others, "other entry", "other entries"));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

// The index is not checked here. The view is built anew on each call, so callers should keep it
// rather than ask twice for the same item.
ItemView item_at(const PageValues& page, std::size_t index) {
  return item_view((*page.items)[index], page.item_size_default);
}

// The compared status is the escaped one, which works because "FAILED" contains nothing that
// escaping changes. Statuses other than SUCCESS and FAILED get the amber pill.
Pill status_pill(const PageValues& page) {
  if (page.is_success) return {"pill-ok", "✓ " + page.status};
  if (page.status == "FAILED") return {"pill-bad", "✗ FAILED"};
  return {"pill-warn", "⚠ " + page.status};
}

// Each item as it itself reads, whatever the record's overall status says.
Pill item_pill(const PageValues&, const ItemView& item) {
  if (!item.is_failed) return {"pill-ok", "✓ " + item.status};
  return {"pill-bad", "✗ " + item.status};
}

// Verified only where the record says its items were read back; an older record, which
// does not say, keeps the texts it was issued with.
bool is_unverified(const PageValues& page) { return page.has_evidence && !page.is_read_back; }

Pill single_item_state_pill(const PageValues& page, const ItemView& item) {
  if (item.is_failed) return {"pill-bad", "✗ NOT SANITIZED"};
  if (is_unverified(page)) return {"pill-ok", "✓ SANITIZED (NOT READ BACK)"};
  return {"pill-ok", "✓ SANITIZED &amp; VERIFIED"};
}

std::string section_badge(const PageValues& page) {
  if (!page.is_success) return "Exceptions Recorded";
  return is_unverified(page) ? "Overwrite Completed (Not Read Back)" : "Forensic Eradication Confirmed";
}

std::string batch_eradication_status(const PageValues& page) {
  if (!page.is_success) return "⚠ Completed with exceptions";
  return is_unverified(page) ? "✓ Sanitized (not read back)" : "✓ Sanitized &amp; Verified";
}

std::string item_error_html(const ItemView& item) {
  // The error was trimmed when the view was built, so a blank message yields no empty box.
  if (!item.is_failed || item.error.empty()) return {};
  // Styled inline so that the style sheet, and with it every SUCCESS page, stays as it was.
  return "<div class=\"item-error\" style=\"color:#b91c1c;font-size:9px;font-weight:600;margin-top:2px\">✗ " +
         item.error + "</div>";
}

}  // namespace vorn::html

namespace vorn {

// Returns text already escaped for HTML, so page_values stores it without another escape. The seal
// is cut to 16 characters before escaping, shorter than the 20 shown in the annexure footer.
std::string certificate_verification_link(const SanitizationCertificate& certificate,
                                          std::string_view vendor_site_url) {
  return "https://" + html::site_host(vendor_site_url) +
         "/software/vornshredder/verify?id=" + html::escape(certificate.certificate_id) +
         "&seal=" + html::escape(html::leading_characters(certificate.integrity_seal_sha256, 16));
}

}  // namespace vorn
