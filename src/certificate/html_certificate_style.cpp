// The certificate's style sheet and its drawings (corner flourishes, gold medallion,
// red stamp). Colours and print rules are the ones auditors see on paper.
#include <cmath>
#include <cstdio>

#include "certificate/html_sections.hpp"

namespace vorn::html {

std::string style_sheet() {
  return R"CSS(
@page { size: A4 portrait; margin: 6mm; }
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; padding: 24px 12px; background: #f1f5f9; color: #1e293b;
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; font-size: 12px; }
.mono { font-family: "SFMono-Regular", Consolas, Menlo, monospace; word-break: break-all; }
.action-bar { max-width: 860px; margin: 0 auto 16px; display: flex; gap: 10px; justify-content: center; flex-wrap: wrap; }
.action-bar button, .action-bar a { font: inherit; font-size: 13px; font-weight: 600; padding: 9px 16px; border-radius: 6px;
  border: 1px solid #1e3a8a; background: #1e3a8a; color: #ffffff; text-decoration: none; cursor: pointer; }
.action-bar a.secondary { background: #ffffff; color: #1e3a8a; }
.cert-frame { position: relative; max-width: 860px; margin: 0 auto 24px; background: #ffffff; border: 3px solid #0f274a;
  padding: 6px; box-shadow: 0 10px 30px rgba(15, 39, 74, 0.15); }
.cert-inner { border: 1.5px solid #d4af37; padding: 22px 26px 0; }
.corner { position: absolute; width: 46px; height: 46px; pointer-events: none; }
.corner.tl { top: 2px; left: 2px; }
.corner.tr { top: 2px; right: 2px; transform: scaleX(-1); }
.corner.bl { bottom: 2px; left: 2px; transform: scaleY(-1); }
.corner.br { bottom: 2px; right: 2px; transform: scale(-1, -1); }
.cert-header { display: grid; grid-template-columns: 1fr auto 1fr; align-items: center; gap: 12px;
  border-bottom: 2px solid #0f274a; padding-bottom: 12px; }
.brand { display: flex; align-items: center; gap: 10px; }
.brand img { width: 44px; height: 44px; }
.brand-name { font-weight: 800; font-size: 16px; letter-spacing: 2px; color: #0f274a; }
.brand-slogan { font-size: 10px; color: #64748b; font-style: italic; }
.header-centre { text-align: center; }
.record-kind { font-weight: 800; letter-spacing: 3px; color: #1e3a8a; font-size: 13px; }
.record-compliance { font-size: 10px; color: #64748b; margin-top: 3px; }
.medallion { justify-self: end; width: 110px; height: 110px; }
.medallion svg, .stamp svg { width: 100%; height: 100%; display: block; }
.title-block { text-align: center; padding: 16px 0 6px; }
.main-title { font-family: Georgia, "Times New Roman", serif; text-transform: uppercase; color: #0b1f3a; font-size: 30px;
  letter-spacing: 3px; margin: 0; font-weight: 700; }
.divider { display: flex; align-items: center; justify-content: center; gap: 10px; color: #d4af37; margin: 6px 0; }
.divider::before, .divider::after { content: ""; height: 1.5px; width: 120px; background: #d4af37; }
.subtitle { font-weight: 700; color: #1e3a8a; letter-spacing: 2px; font-size: 12px; }
.notice { font-size: 9.5px; color: #475569; margin: 8px auto 0; max-width: 640px; letter-spacing: 0.3px; }
.client-ribbon { margin: 12px 0 0; border: 1px solid #d4af37; background: #fffbeb; border-radius: 6px; padding: 8px 12px; }
.client-ribbon table { border-collapse: collapse; width: 100%; }
.client-ribbon th { text-align: left; width: 200px; color: #0f274a; font-size: 11px; padding: 2px 8px 2px 0; vertical-align: top; }
.client-ribbon td { padding: 2px 0; word-break: break-word; }
.info-ribbon { display: grid; grid-template-columns: repeat(4, 1fr); margin: 14px 0; background: #0f274a; color: #ffffff;
  border-radius: 6px; overflow: hidden; }
.info-ribbon > div { padding: 9px 12px; border-right: 1px solid rgba(212, 175, 55, 0.5); min-width: 0; }
.info-ribbon > div:last-child { border-right: 0; }
.info-label { font-size: 9px; text-transform: uppercase; letter-spacing: 1px; color: #d4af37; }
.info-value { font-weight: 700; font-size: 11.5px; margin-top: 3px; word-break: break-all; }
.pill { display: inline-block; padding: 2px 9px; border-radius: 999px; font-size: 10.5px; font-weight: 700; white-space: nowrap; }
.pill-ok { background: #dcfce7; color: #15803d; border: 1px solid #22c55e; }
.pill-warn { background: #fef3c7; color: #b45309; border: 1px solid #f59e0b; }
.pill-bad { background: #fee2e2; color: #b91c1c; border: 1px solid #dc2626; }
.section-head { display: flex; align-items: center; justify-content: space-between; margin: 4px 0 8px; }
.section-head h2 { font-size: 13px; margin: 0; color: #0f274a; text-transform: uppercase; letter-spacing: 1px; }
.badge { font-size: 10px; font-weight: 700; padding: 3px 10px; border-radius: 4px; background: #16a34a; color: #ffffff; }
.badge.badge-warn { background: #d97706; }
.asset-box { border: 1px solid #cbd5e1; border-left: 4px solid #1e3a8a; border-radius: 6px; padding: 10px 12px; background: #f8fafc; }
.asset-path { font-weight: 700; word-break: break-all; font-size: 12px; }
.asset-strip { display: flex; flex-wrap: wrap; gap: 6px 20px; margin-top: 8px; font-size: 11px; align-items: center; }
.asset-strip b { color: #0f274a; }
.asset-hash { border-top: 1px dashed #94a3b8; margin-top: 8px; padding-top: 6px; font-size: 10.5px; }
.asset-callout { margin-top: 8px; background: #eff6ff; border: 1px solid #bfdbfe; border-radius: 6px; padding: 8px 10px; font-size: 11px; }
.no-items { text-align: center; font-style: italic; color: #64748b; padding: 12px; border: 1px dashed #cbd5e1; border-radius: 6px; }
table.items { width: 100%; border-collapse: collapse; font-size: 10.5px; table-layout: fixed; }
table.items th { background: #0f274a; color: #ffffff; text-align: left; padding: 6px; font-size: 9.5px; text-transform: uppercase; letter-spacing: 0.5px; }
table.items td { padding: 5px 6px; border-bottom: 1px solid #e2e8f0; vertical-align: top; word-break: break-all; }
table.items tr:nth-child(even) td { background: #f8fafc; }
.panels { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; margin: 14px 0; }
.panel { border: 1px solid #cbd5e1; border-radius: 6px; overflow: hidden; min-width: 0; }
.panel h3 { margin: 0; padding: 7px 10px; font-size: 11.5px; background: #eff6ff; color: #1e3a8a; border-bottom: 2px solid #d4af37; }
.panel-row { display: flex; justify-content: space-between; gap: 10px; padding: 5px 10px; border-bottom: 1px solid #f1f5f9; font-size: 10.5px; }
.panel-row span:first-child { color: #64748b; white-space: nowrap; }
.panel-row span:last-child { font-weight: 600; text-align: right; word-break: break-word; }
.seal-label { padding: 6px 10px 2px; font-size: 10px; color: #64748b; font-weight: 700; }
.seal-box { margin: 0 10px 10px; padding: 6px 8px; background: #0f172a; color: #22c55e; border-radius: 4px; font-size: 10px; }
.declaration { display: flex; gap: 12px; align-items: flex-start; background: #f0fdf4; border: 1px solid #16a34a; border-radius: 6px; padding: 10px 12px; }
.declaration.declaration-warn { background: #fffbeb; border-color: #d97706; }
.declaration.declaration-warn h4 { color: #92400e; }
.declaration-icon { font-size: 22px; }
.declaration h4 { margin: 0 0 4px; color: #166534; font-size: 12px; }
.declaration p { margin: 0; font-size: 11px; }
.attestation { display: grid; grid-template-columns: 1.2fr 1fr 1.2fr; gap: 14px; align-items: center; margin: 16px 0 12px; }
.attested-badge { display: inline-block; font-size: 10px; font-weight: 700; color: #1e3a8a; background: #eff6ff; border: 1px solid #bfdbfe;
  border-radius: 4px; padding: 2px 8px; }
.signature-line { border-bottom: 1.5px solid #0f274a; height: 34px; margin: 6px 0 4px; }
.signature-role { font-size: 9.5px; color: #64748b; text-transform: uppercase; letter-spacing: 1px; }
.signature-name { font-weight: 800; font-size: 13px; margin-top: 2px; }
.signature-org { font-size: 11px; color: #475569; }
.stamp { justify-self: center; width: 124px; height: 124px; transform: rotate(-10deg); }
.qr-column { display: flex; gap: 10px; align-items: center; justify-content: flex-end; }
.qr-box { width: 102px; height: 102px; background: #ffffff; border: 1px solid #e2e8f0; padding: 0; flex: none; }
.qr-box svg { width: 102px; height: 102px; display: block; }
.qr-caption { font-size: 9.5px; font-weight: 700; color: #0f274a; margin-bottom: 6px; }
.qr-link { font-size: 7px; color: #4a5a70; word-break: break-all; max-width: 150px; margin-bottom: 6px; }
.signature-proof { font-size: 9px; color: #0f274a; text-align: center; margin-top: 8px; }
.signature-proof .mono { font-family: "Courier New", monospace; }
.motto { font-size: 9.5px; color: #d4af37; font-weight: 700; text-transform: uppercase; letter-spacing: 0.5px; line-height: 1.5; }
.bottom-ribbon { position: relative; z-index: 1; display: flex; justify-content: space-between; gap: 12px; background: #0f274a; color: #ffffff; margin: 0 -26px;
  padding: 10px 26px; font-size: 10px; }
.bottom-ribbon strong { display: block; color: #d4af37; letter-spacing: 1.5px; font-size: 10.5px; }
.bottom-ribbon a { color: #ffffff; }
.bottom-ribbon .right { text-align: right; }
.annex-badge { display: inline-block; background: #0f274a; color: #d4af37; font-weight: 800; letter-spacing: 2px; padding: 4px 14px;
  border-radius: 4px; font-size: 11px; }
.annex-title { font-family: Georgia, "Times New Roman", serif; color: #0b1f3a; font-size: 22px; letter-spacing: 2px; margin: 8px 0 4px; }
.annex-summary { display: flex; flex-wrap: wrap; gap: 6px 22px; border: 1px solid #cbd5e1; background: #f8fafc; border-radius: 6px;
  padding: 8px 12px; margin: 12px 0; font-size: 11px; }
.annex-summary b { color: #0f274a; }
.annex-footer { text-align: center; font-size: 10px; color: #475569; padding: 12px 0 16px; line-height: 1.6; }
@media print {
  body { background: #ffffff; padding: 0; font-size: 10px; }
  .action-bar { display: none !important; }
  .cert-frame { box-shadow: none; margin: 0 auto; max-width: none; padding: 4px; }
  .main-frame { break-inside: avoid; page-break-inside: avoid; }
  .annex-frame { break-before: page; page-break-before: always; }
  .cert-inner { padding: 10px 14px 0; }
  .cert-header { padding-bottom: 6px; }
  .title-block { padding: 6px 0 0; }
  .main-title { font-size: 22px; }
  .divider { margin: 2px 0; }
  .notice { margin-top: 4px; }
  .client-ribbon { margin-top: 6px; padding: 4px 10px; }
  .info-ribbon { margin: 8px 0; }
  .info-ribbon > div { padding: 5px 10px; }
  .section-head { margin: 2px 0 4px; }
  .asset-box { padding: 6px 10px; }
  table.items th { padding: 4px 5px; }
  table.items td { padding: 3px 5px; }
  table.items td.mono { font-size: 9px; }
  .panels { margin: 8px 0; gap: 6px; }
  .panel h3 { padding: 4px 8px; }
  .panel-row { padding: 2px 8px; }
  .seal-box { margin: 0 8px 6px; padding: 4px 6px; }
  .declaration { padding: 6px 10px; }
  .attestation { margin: 6px 0 4px; }
  .signature-line { height: 22px; }
  .medallion { width: 90px; height: 90px; }
  .stamp { width: 98px; height: 98px; }
  .bottom-ribbon { margin: 0 -14px; padding: 6px 14px; }
}
)CSS";
}

std::string corner_flourishes() {
  // One gold curl, mirrored into the four corners by the .tr/.bl/.br transforms.
  constexpr const char* kCurl =
      "<svg viewBox=\"0 0 46 46\" xmlns=\"http://www.w3.org/2000/svg\"><g fill=\"none\" stroke=\"#d4af37\" "
      "stroke-linecap=\"round\"><path d=\"M4 42V12Q4 4 12 4H42\" stroke-width=\"2.5\"/>"
      "<path d=\"M10 36V16Q10 10 16 10H36\" stroke-width=\"1.2\"/>"
      "<path d=\"M16 16q8 0 8 8q0 6-5 6q-4 0-4-4q0-3 3-3\" stroke-width=\"1.5\"/></g>"
      "<circle cx=\"4\" cy=\"4\" r=\"2.5\" fill=\"#d4af37\"/></svg>";
  std::string corners;
  for (const char* place : {"tl", "tr", "bl", "br"}) {
    corners += "<div class=\"corner ";
    corners += place;
    corners += "\">";
    corners += kCurl;
    corners += "</div>";
  }
  return corners;
}

std::string medallion_svg(const std::string& verdict) {
  // A 40-point starburst: 80 vertices alternating between the outer and inner radius.
  std::string points;
  const double kPi = std::acos(-1.0);
  for (int i = 0; i < 80; ++i) {
    const double radius = i % 2 == 0 ? 59.0 : 51.0;
    const double angle = kPi * i / 40.0 - kPi / 2;
    char point[40];
    std::snprintf(point, sizeof point, "%s%.2f,%.2f", i == 0 ? "" : " ", 60 + radius * std::cos(angle),
                  60 + radius * std::sin(angle));
    points += point;
  }
  return "<svg viewBox=\"0 0 120 120\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"Official seal\">"
         "<defs><radialGradient id=\"medalGold\" cx=\"40%\" cy=\"35%\" r=\"70%\">"
         "<stop offset=\"0%\" stop-color=\"#fff1b8\"/><stop offset=\"45%\" stop-color=\"#e6c35c\"/>"
         "<stop offset=\"100%\" stop-color=\"#a67c1a\"/></radialGradient></defs>"
         "<polygon points=\"" +
         points +
         "\" fill=\"url(#medalGold)\" stroke=\"#9a7416\" stroke-width=\"0.8\"/>"
         "<circle cx=\"60\" cy=\"60\" r=\"46\" fill=\"none\" stroke=\"#7a5a0c\" stroke-width=\"1.5\"/>"
         "<circle cx=\"60\" cy=\"60\" r=\"42\" fill=\"url(#medalGold)\" stroke=\"#7a5a0c\" stroke-width=\"0.8\"/>"
         "<g font-family=\"Georgia, serif\" text-anchor=\"middle\" fill=\"#3b2a05\" font-weight=\"700\">"
         "<text x=\"60\" y=\"33\" font-size=\"8\">★★★</text>"
         "<text x=\"60\" y=\"49\" font-size=\"15\" letter-spacing=\"1\">VORN</text>"
         "<text x=\"60\" y=\"60\" font-size=\"8\">TRUSTED</text>"
         "<text x=\"60\" y=\"69\" font-size=\"6.5\">TECHNOLOGY</text>"
         "<rect x=\"20\" y=\"73\" width=\"80\" height=\"12\" fill=\"#0f274a\"/>"
         "<text x=\"60\" y=\"82\" font-size=\"7\" fill=\"#f5d77a\" letter-spacing=\"0.6\">OFFICIAL SEAL</text>"
         "<text x=\"60\" y=\"94\" font-size=\"6\">" +
         verdict + "</text></g></svg>";
}

std::string stamp_svg(bool is_success) {
  const std::string top = is_success ? "★ CERTIFIED ERASED ★" : "★ EXCEPTIONS RECORDED ★";
  const std::string bottom = is_success ? "OVERWRITTEN &amp; VERIFIED" : "SEE ITEM RESULTS";
  const std::string label = is_success ? "Certified erased stamp" : "Exceptions recorded stamp";
  return "<svg viewBox=\"0 0 120 120\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"" + label +
         "\">"
         "<defs><path id=\"stampTopArc\" d=\"M15 60A45 45 0 0 1 105 60\"/>"
         "<path id=\"stampBottomArc\" d=\"M9 60A51 51 0 0 0 111 60\"/></defs>"
         "<g fill=\"none\" stroke=\"#dc2626\"><circle cx=\"60\" cy=\"60\" r=\"57\" stroke-width=\"3\"/>"
         "<circle cx=\"60\" cy=\"60\" r=\"40\" stroke-width=\"1.5\"/></g>"
         "<g fill=\"#dc2626\" font-family=\"Arial, sans-serif\" font-weight=\"800\" text-anchor=\"middle\">"
         "<text font-size=\"9.5\" letter-spacing=\"0.8\"><textPath href=\"#stampTopArc\" startOffset=\"50%\">"
         + top + "</textPath></text>"
         "<text font-size=\"7.5\" letter-spacing=\"0.4\"><textPath href=\"#stampBottomArc\" startOffset=\"50%\">"
         + bottom + "</textPath></text>"
         "<text x=\"60\" y=\"55\" font-size=\"15\" letter-spacing=\"1\">VORN</text>"
         "<text x=\"60\" y=\"68\" font-size=\"10\" letter-spacing=\"0.8\">SHREDDER</text>"
         "<text x=\"60\" y=\"80\" font-size=\"8\">★★★★★</text></g></svg>";
}

}  // namespace vorn::html
