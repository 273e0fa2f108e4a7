// The certificate's target-asset block (none, one, two to five, six or more items) and
// Annexure A, the itemized manifest printed on its own page for six or more items.
#include "certificate/html_sections.hpp"

namespace vorn::html {
namespace {

constexpr std::size_t kLargestTable = 5;

std::string no_items_note() {
  return "<div class=\"no-items\">No individual file items itemized (e.g. Volume or Free Disk Space "
         "Sanitization).</div>";
}

std::string single_item_box(const PageValues& page) {
  const ItemView& item = page.items.front();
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
  for (const ItemView& item : page.items) {
    table += "<tr><td>📄 " + item.path + item_error_html(item) + "</td><td>" + item.type + "</td><td>" + item.size +
             "</td><td class=\"mono\">" + item.hash + "</td><td>" + pill_html(item_pill(page, item)) + "</td></tr>";
  }
  return table + "</tbody></table>";
}

std::string batch_box(const PageValues& page) {
  const bool is_success = page.is_success;
  return "<div class=\"asset-box\"><div class=\"asset-path\">📁 " + page.items.front().path + " (and " +
         page.items_minus_one + " nested items)</div><div class=\"asset-strip\"><span><b>Total Objects:</b> " +
         page.items_count + " Items</span><span><b>Total Volume:</b> " + page.total_size +
         "</span><span><b>Sanitization Scope:</b> Comprehensive Directory Tree</span>"
         "<span><b>Eradication Status:</b> " +
         pill_html({is_success ? "pill-ok" : "pill-warn", batch_eradication_status(page)}) +
         "</span></div><div class=\"asset-callout\">📑 <strong>Itemized Manifest Attached:</strong> The complete "
         "forensic audit ledger of all <strong>" +
         page.items_count + (is_success ? " sanitized objects (" : " listed objects (") + page.total_size +
         ")</strong> is itemized in <strong>Annexure A</strong> attached below.</div></div>";
}

}  // namespace

std::string target_asset_section(const PageValues& page) {
  std::string block;
  if (page.items.empty()) {
    block = no_items_note();
  } else if (page.items.size() == 1) {
    block = single_item_box(page);
  } else if (page.items.size() <= kLargestTable) {
    block = item_table(page);
  } else {
    block = batch_box(page);
  }
  const std::string badge_class = page.is_success ? "badge" : "badge badge-warn";
  return "<section class=\"target-assets\"><div class=\"section-head\"><h2>🎯 Sanitized Target Asset(s)</h2>"
         "<span class=\"" +
         badge_class + "\">" + section_badge(page) + "</span></div>" + block + "</section>";
}

std::string annexure(const PageValues& page) {
  if (page.items.size() <= kLargestTable) return {};
  std::string html =
      "<div class=\"cert-frame annex-frame\">" + corner_flourishes() +
      "<div class=\"cert-inner\"><div class=\"title-block\"><span class=\"annex-badge\">ANNEXURE A</span>"
      "<h2 class=\"annex-title\">ITEMIZED SANITIZATION MANIFEST</h2><div class=\"subtitle\">Complete Forensic Audit "
      "Ledger of Sanitized Data Objects &bull; Attached to Certificate <strong>" +
      page.id + "</strong></div></div><div class=\"annex-summary\"><span><b>Total Items:</b> " + page.items_count +
      "</span><span><b>Total Volume:</b> " + page.total_size + "</span><span><b>Sanitization Policy:</b> " +
      page.algorithm + "</span><span><b>Execution Time:</b> " + page.end +
      "</span></div><table class=\"items\"><colgroup><col style=\"width:5%\"><col style=\"width:36%\">"
      "<col style=\"width:8%\"><col style=\"width:10%\"><col style=\"width:29%\"><col style=\"width:12%\"></colgroup>"
      "<thead><tr><th>#</th><th>Target Object Path</th><th>Type</th><th>Size</th><th>Pre-Wipe SHA-256</th>"
      "<th>Status</th></tr></thead><tbody>";
  std::size_t position = 0;
  for (const ItemView& item : page.items) {
    html += "<tr><td>" + std::to_string(++position) + "</td><td>" + item.path + item_error_html(item) + "</td><td>" +
            item.type + "</td><td>" +
            item.size + "</td><td class=\"mono\">" + item.hash + "</td><td>" + pill_html(item_pill(page, item)) +
            "</td></tr>";
  }
  html += "</tbody></table><div class=\"annex-footer\">End of Annexure A &bull; Total Objects: " + page.items_count +
          (page.is_success ? " &bull; Forensic Readback Overwrite Verified" : " &bull; Exceptions Recorded") +
          "<br>Certificate ID: " + page.id +
          " &bull; SHA-256 Digest: " + page.seal_prefix + "...</div></div></div>";
  return html;
}

}  // namespace vorn::html
