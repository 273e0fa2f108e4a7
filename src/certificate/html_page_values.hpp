// The values the HTML certificate shows, taken from the record once: escaped, trimmed,
// defaulted, and the outcome texts that keep every claim in line with the recorded
// status. Shared by the page's section writers; nothing else should need it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "certificate/certificate_documents.hpp"

namespace vorn::html {

// & < > " ' as entities, in that order; invalid UTF-8 becomes U+FFFD first.
std::string escape(std::string_view text);

// The first `count` characters (code points) of the text.
std::string leading_characters(std::string_view text, std::size_t count);

// A pill: the CSS class picks the colour (pill-ok green, pill-warn amber, pill-bad red).
struct Pill {
  std::string css_class;
  std::string text;  // HTML
};
std::string pill_html(const Pill& pill);

struct ItemView {
  std::string path, type, size, hash, status;  // escaped
  std::string error;                           // escaped; empty when the item has none
  bool is_failed = false;                      // status other than "SUCCESS"
};

// A record of more items than this gets the abridged page: the annexure lists the first
// kFullPageItemLimit items and the failed items after them (at most
// kListedFailedItemLimit), names the ledger that holds all of them, and the page does
// not carry the record. A full page of this many items prints on 17 A4 pages; Chromium's
// load time grows with the rows (measured: 500 items about 12 times the time of 6, 5,000
// items 158 pages and several times longer again).
inline constexpr std::size_t kFullPageItemLimit = 500;
inline constexpr std::size_t kListedFailedItemLimit = 500;

struct PageValues {
  bool is_success = false;  // sanitization_status is "SUCCESS": the page may claim success
  std::string id, organization, operator_name, client_company, client_address, client_contact, client_notes;
  std::string host, status, standard, algorithm, total_size, start, end;
  std::string storage, filesystem, mount, statement, seal;
  std::string seal_prefix;  // first 20 characters, for the annexure footer
  std::string passes, items_count, items_minus_one, duration;
  std::string items_sanitized;    // the "Items Sanitized" row: successful items only off SUCCESS
  std::string notice;             // the title block's notice, stating the outcome off SUCCESS
  std::string medallion_verdict;  // the medallion's bottom line
  std::string certificate_type, attesting_organization, method, pass_suffix;
  std::string logo_data_uri, qr_svg;
  std::string csv_href;  // the ledger inline as a data URI; on an abridged page its route
  bool is_abridged = false;
  std::string record_digest;  // abridged page only: SHA-256 (hex) of the record's JSON file
  // The record's JSON file in Base64 (the page's data block), its signature (Base64)
  // and the key's fingerprint, plain and in groups; the last three empty when unsigned.
  std::string record_base64, signature, key_fingerprint, key_fingerprint_grouped;
  std::string verification_link;  // escaped; the human-readable line under the QR code
  bool has_signed_summary = false;  // the QR code holds the signed summary line, not the link
  std::string vendor_site_url, vendor_site_name;  // escaped
  // The record's own device, tool and check members (escaped); a record without them
  // keeps the page's fixed texts.
  bool has_evidence = false;
  bool is_read_back = false;  // the record says a read-back was made
  std::string device, device_serial, tool, verification_method, verification_result, validated_by;
  // The record's items, read one at a time (item_at) so no page holds a copy of them all;
  // on an abridged page only the listed ones need be there.
  const CertificateItemList* items = nullptr;
  std::size_t item_total = 0;  // items in the record
  // The sanitized files and folders, the items before the follow-up wipes' rows at the
  // end of the list, and their kinds (not counted on an abridged page).
  std::size_t asset_total = 0;
  std::size_t files = 0, folders = 0, others = 0;
  bool has_kinds = false;  // the kinds were counted (not on an abridged page)
  std::vector<ItemView> stages;  // the follow-up wipes, as their rows read
  std::string item_size_default;
  // Abridged page only: the failed items after the listed ones, how many and the first
  // kListedFailedItemLimit of them with their indexes.
  std::size_t failed_after_listed = 0;
  std::vector<std::pair<std::size_t, ItemView>> listed_failed;
};

// "6 files and 2 folders": the page's assets by kind, "8 items" where not counted.
std::string asset_kinds_text(const PageValues& page);


// What a reading of a big record's file gathers for its abridged page, beside the
// record's head and first kFullPageItemLimit items.
struct AbridgedFacts {
  std::size_t item_total = 0;
  std::string file_digest;  // SHA-256 (hex) of the file's bytes
  std::size_t failed_after_listed = 0;
  std::vector<std::pair<std::size_t, Json>> listed_failed;
  // The follow-up wipes' rows that end the record, with their indexes: stages, not assets.
  std::vector<std::pair<std::size_t, Json>> trailing_stages;
};

// Whether the item counts as failed on the page (any status but "SUCCESS").
bool is_failed_item(const Json& item);

// REQUIRES: `certificate` outlives the values (they read its items). With `facts`, the
// record's items are only its first ones and the page is abridged.
PageValues page_values(const SanitizationCertificate& certificate, const CertificatePageOptions& options,
                       const AbridgedFacts* facts = nullptr);

std::size_t item_count(const PageValues& page);
// Item `index` of the record, escaped. REQUIRES: index < item_count(page).
ItemView item_at(const PageValues& page, std::size_t index);

// Outcome texts: the plain success claims on a SUCCESS page, the recorded outcome otherwise.
Pill status_pill(const PageValues& page);
Pill item_pill(const PageValues& page, const ItemView& item);
Pill single_item_state_pill(const PageValues& page, const ItemView& item);
std::string section_badge(const PageValues& page);
std::string batch_eradication_status(const PageValues& page);
// The failed item's error under its path; empty for other items.
std::string item_error_html(const ItemView& item);

}  // namespace vorn::html
