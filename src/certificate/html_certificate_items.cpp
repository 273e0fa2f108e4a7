// The certificate's target-asset block (none, one, two to five, six or more items) and
// Annexure A, the itemized manifest printed on its own page for six or more items;
// above kFullPageItemLimit items an abridged one that names the full ledger. Items are
// read one at a time from the record.
#include "certificate/html_sections.hpp"

#include <algorithm>

namespace vorn::html {
namespace {

constexpr std::size_t kLargestTable = 5;

std::string no_items_note() {
  return "<div class=\"no-items\">No individual file items itemized (e.g. Volume or Free Disk Space "
         "Sanitization).</div>";
}

std::string single_item_box(const PageValues& page) {
  const ItemView item = item_at(page, 0);
  return "<div class=\"asset-box\"><div class=\"asset-path\">📄 " + item.path +
         "</div><div class=\"asset-strip\"><span><b>Asset Type:</b> " + item.type +
         "</span><span><b>Sanitized Size:</b> " + item.size + "</span><span><b>Sanitization State:</b> " +
         pill_html(single_item_state_pill(page, item)) +
         "</span></div><div class=\"asset-hash\"><b>Pre-Wipe SHA-256:</b> <span class=\"mono\">" + item.hash +
         "</span></div>" + item_error_html(item) + "</div>";
}

std::string item_table(const PageValues& page) {
  std::string table =
      "<table class=\"items\"><colgroup><col style=\"width:38%\"><col style=\"width:8%\"><col style=\"width:11%\">"
      "<col style=\"width:31%\"><col style=\"width:12%\"></colgroup><thead><tr><th>Target File Path</th><th>Type</th>"
      "<th>Size</th><th>Pre-Wipe SHA-256</th><th>Status</th></tr></thead><tbody>";
  for (std::size_t i = 0; i < item_count(page); ++i) {
    const ItemView item = item_at(page, i);
    table += "<tr><td>📄 " + item.path + item_error_html(item) + "</td><td>" + item.type + "</td><td>" + item.size +
             "</td><td class=\"mono\">" + item.hash + "</td><td>" + pill_html(item_pill(page, item)) + "</td></tr>";
  }
  return table + "</tbody></table>";
}

std::string full_callout(const PageValues& page);
std::string abridged_callout(const PageValues& page);

std::string batch_box(const PageValues& page) {
  const bool is_success = page.is_success;
  // The list holds the queued targets and, for a folder, all it held: the first entry
  // is only the first listed, not a folder the others are in.
  return "<div class=\"asset-box\"><div class=\"asset-path\">🗂️ " + asset_kinds_text(page) +
         ", the first listed " + item_at(page, 0).path + "</div><div class=\"asset-strip\"><span><b>Total Objects:</b> " +
         std::to_string(item_count(page)) + " Items</span><span><b>Total Volume:</b> " + page.total_size +
         "</span><span><b>Sanitization Scope:</b> The listed files and folders</span>"
         "<span><b>Eradication Status:</b> " +
         pill_html({is_success ? "pill-ok" : "pill-warn", batch_eradication_status(page)}) +
         "</span></div><div class=\"asset-callout\">" + (page.is_abridged ? abridged_callout(page) : full_callout(page)) +
         "</div></div>";
}

std::string full_callout(const PageValues& page) {
  return "📑 <strong>Itemized Manifest Attached:</strong> The complete forensic audit ledger of all <strong>" +
         std::to_string(item_count(page)) + (page.is_success ? " sanitized objects (" : " listed objects (") + page.total_size +
         ")</strong> is itemized in <strong>Annexure A</strong> attached below.";
}

std::string abridged_callout(const PageValues& page) {
  return "📑 <strong>Abridged Manifest Attached:</strong> The first " + std::to_string(kFullPageItemLimit) +
         " of the <strong>" + std::to_string(item_count(page)) + " objects (" + page.total_size +
         ")</strong>, and the failed objects after them, are itemized in <strong>Annexure A</strong> below; the "
         "complete ledger is the CSV ledger and the JSON record.";
}

void append_annexure_row(std::string& html, const PageValues& page, std::size_t index, const ItemView& item) {
  html += "<tr><td>" + std::to_string(index + 1) + "</td><td>" + item.path + item_error_html(item) + "</td><td>" +
          item.type + "</td><td>" + item.size + "</td><td class=\"mono\">" + item.hash + "</td><td>" +
          pill_html(item_pill(page, item)) + "</td></tr>";
}

// Where the items left off this page are: an auditor must be able to find every one.
std::string ledger_notice(const PageValues& page) {
  const std::string total = std::to_string(item_count(page));
  return "<div class=\"annex-ledger\" style=\"margin:10px 0;padding:10px 12px;border:1px solid #c9a227;"
         "border-radius:6px;background:#fffaf0;font-size:11px;line-height:1.5\"><strong>This manifest is abridged."
         "</strong> The record holds <strong>" +
         total + " items</strong>; listed here are items 1 to " + std::to_string(kFullPageItemLimit) +
         " and the failed items after them (at most " + std::to_string(kListedFailedItemLimit) +
         "). The complete ledger of all " + total + " items is the CSV ledger <strong>VornShredder_Ledger_" + page.id +
         ".csv</strong> (Export CSV Ledger) and the JSON record <strong>cert_" + page.id +
         ".json</strong> with its signature <strong>cert_" + page.id +
         ".json.sig</strong>, both kept in the Audit Vault.<br><b>File digest (SHA-256 of the JSON record file):</b> "
         "<span class=\"mono\">" +
         page.record_digest +
         "</span><br>This page does not carry the record: to verify this certificate, verify the JSON file with its "
         ".sig.</div>";
}

// The failed items past the listed ones, in record order, up to kListedFailedItemLimit;
// the row after them says how many there were and where the rest are.
void append_failed_after_listed(std::string& html, const PageValues& page) {
  for (const auto& [index, item] : page.listed_failed) append_annexure_row(html, page, index, item);
  const std::size_t failed = page.failed_after_listed;
  std::string note = "Items " + std::to_string(kFullPageItemLimit + 1) + " to " + std::to_string(item_count(page)) +
                     ": " + std::to_string(failed) + " failed";
  if (failed > kListedFailedItemLimit) {
    note += " (the first " + std::to_string(kListedFailedItemLimit) + " are listed above)";
  } else if (failed > 0) {
    note += ", listed above";
  }
  html += "<tr><td colspan=\"6\" style=\"text-align:center;font-style:italic\">" + note +
          "; every item is in the CSV ledger and the JSON record.</td></tr>";
}

// The follow-up wipes: stages of the job with a line each (volume, bytes, outcome),
// not sanitized assets.
std::string follow_up_stages(const PageValues& page) {
  std::string html;
  for (const ItemView& stage : page.stages) {
    html += "<div class=\"asset-stage\" style=\"margin-top:8px;padding:8px 10px;border:1px dashed #94a3b8;"
            "border-radius:6px;font-size:11px\"><b>🧹 Job stage: follow-up free-space wipe</b> &bull; <b>Volume:</b> " +
            stage.path + " &bull; <b>Written:</b> " + stage.size + " &bull; <b>Outcome:</b> " +
            pill_html(stage.is_failed ? Pill{"pill-bad", "✗ NOT COMPLETED"} : Pill{"pill-ok", "✓ COMPLETED"}) +
            (stage.error.empty() ? "" : "<div style=\"margin-top:3px\">" + stage.error + "</div>") + "</div>";
  }
  return html;
}

}  // namespace

std::string target_asset_section(const PageValues& page) {
  std::string block;
  if (item_count(page) == 0) {
    block = no_items_note();
  } else if (item_count(page) == 1) {
    block = single_item_box(page);
  } else if (item_count(page) <= kLargestTable) {
    block = item_table(page);
  } else {
    block = batch_box(page);
  }
  const std::string badge_class = page.is_success ? "badge" : "badge badge-warn";
  return "<section class=\"target-assets\"><div class=\"section-head\"><h2>🎯 Sanitized Target Asset(s)</h2>"
         "<span class=\"" +
         badge_class + "\">" + section_badge(page) + "</span></div>" + block + follow_up_stages(page) + "</section>";
}

std::string annexure(const PageValues& page) {
  if (item_count(page) <= kLargestTable) return {};
  std::string html =
      "<div class=\"cert-frame annex-frame\">" + corner_flourishes() +
      "<div class=\"cert-inner\"><div class=\"title-block\"><span class=\"annex-badge\">ANNEXURE A</span>"
      "<h2 class=\"annex-title\">ITEMIZED SANITIZATION MANIFEST</h2><div class=\"subtitle\">" +
      (page.is_abridged ? "Abridged" : "Complete") +
      " Forensic Audit Ledger of Sanitized Data Objects &bull; Attached to Certificate <strong>" + page.id +
      "</strong></div></div><div class=\"annex-summary\"><span><b>Total Items:</b> " + std::to_string(item_count(page)) +
      "</span><span><b>Total Volume:</b> " + page.total_size + "</span><span><b>Sanitization Policy:</b> " +
      page.algorithm + "</span><span><b>Execution Time:</b> " + page.end + "</span></div>";
  if (page.is_abridged) html += ledger_notice(page);
  html +=
      "<table class=\"items\"><colgroup><col style=\"width:5%\"><col style=\"width:36%\">"
      "<col style=\"width:8%\"><col style=\"width:10%\"><col style=\"width:29%\"><col style=\"width:12%\"></colgroup>"
      "<thead><tr><th>#</th><th>Target Object Path</th><th>Type</th><th>Size</th><th>Pre-Wipe SHA-256</th>"
      "<th>Status</th></tr></thead><tbody>";
  const std::size_t listed = page.is_abridged ? std::min(kFullPageItemLimit, item_count(page)) : item_count(page);
  for (std::size_t i = 0; i < listed; ++i) append_annexure_row(html, page, i, item_at(page, i));
  if (page.is_abridged && item_count(page) > kFullPageItemLimit) append_failed_after_listed(html, page);
  html += "</tbody></table><div class=\"annex-footer\">End of Annexure A &bull; Total Objects: " + std::to_string(item_count(page)) +
          (page.is_success ? " &bull; Forensic Readback Overwrite Verified" : " &bull; Exceptions Recorded") +
          "<br>Certificate ID: " + page.id +
          " &bull; Integrity Seal: " + page.seal_prefix + "...</div></div></div>";
  return html;
}

}  // namespace vorn::html
