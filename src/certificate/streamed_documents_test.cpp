// The documents of a stored record read from its file in pieces must be the very bytes
// the documents of the record read whole are: the same page (signed the same), the same
// ledger, the same JSON; and a file that does not read whole does not read in pieces.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "certificate/certificate_documents.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/html_certificate_test_support.hpp"
#include "certificate/page_record_markers.hpp"
#include "certificate/record_file_reader.hpp"
#include "certificate/vault_test_support.hpp"
#include "util/base64.hpp"

namespace vorn {
namespace {

using namespace vorn::testing;

// Checks that two ways of reading a stored certificate file agree byte for byte. Records are built
// in memory, written to a temporary folder, and read once whole and once through the streaming
// functions. The page comes back as one string; the ledger and the JSON come as FilePieces,
// drained here by calling the source until it reports false, or until it returns an error, which
// is passed on in place of the partial text. A second test feeds damaged files to both readings,
// and a third drives RecordFileReader directly through its two callbacks.
Result<std::string> all_pieces(const FilePieces& pieces) {
  std::string text;
  for (;;) {
    Result<bool> more = pieces(text);
    if (!more.is_ok()) return more.status();
    if (!more.value()) return text;
  }
}

// A record of `count` items, every `failed_every`-th failed (0: none), with paths that
// hold what a careless scanner would take for the end of a string or an item.
SanitizationCertificate record_of(const std::string& id, std::size_t count, std::size_t failed_every,
                                  bool with_evidence) {
  SanitizationCertificate c = sample_certificate(count, "SUCCESS");
  c.certificate_id = id;
  c.items.clear();
  std::size_t failed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Remainders count from zero, so with 5 items and failed_every 2, indexes 1 and 3 fail: 2
    // failed, 3 successful, PARTIAL_FAILURE. The test for zero comes first because it also keeps
    // the remainder from dividing by zero.
    const bool is_failed = failed_every != 0 && i % failed_every == failed_every - 1;
    failed += is_failed ? 1 : 0;
    Json item = item_object(i, is_failed ? "FAILED" : "SUCCESS");
    // Items 3, 10, 17 and so on get a path with an escaped quote, brackets, backslashes and a
    // three-byte euro sign, ending in a quote, so text inside the string looks like the end of one
    // item and the start of the next.
    if (i % 7 == 3) item["path"] = "/srv/odd \\\"]},{[\\\\ \xE2\x82\xAC/" + std::to_string(i) + "\"";
    // The nested status must not be taken for the item's own. With failed_every 3, item 5 is
    // FAILED while its extra member says SUCCESS, so a reader that ignores depth would miss a
    // failure.
    if (i % 11 == 5) item["extra"] = Json{{"nested", Json::array({1, 2.5, "]", Json::object()})}, {"status", "SUCCESS"}};
    c.items.push_back(item);
  }
  c.failed_items = failed;
  c.successful_items = count - failed;
  c.sanitization_status = failed > 0 ? "PARTIAL_FAILURE" : "SUCCESS";
  if (with_evidence) {
    c.evidence = SanitizationEvidence{"Acme", "=Disk", "SN-1", "Vorn Shredder", "1.0", "Read back", "Passed", ""};
  }
  return c;
}

CertificatePageOptions signed_options(const std::shared_ptr<const Ed25519Key>& key,
                                      const SanitizationCertificate& record) {
  CertificatePageOptions options = test_options();
  options.fallback_host_name = "host";
  // Signing depends on the fingerprint the reading gave the record: one with an empty fingerprint
  // gets no sign_page, and so an unsigned page. The lambda holds its own shared_ptr, so the key
  // lives as long as the options do.
  if (record.key_fingerprint == key->fingerprint()) {
    options.sign_page = [key](std::string_view page) -> std::optional<std::string> {
      return base64_encode(key->sign(page).value());
    };
  }
  return options;
}

TEST(StreamedDocuments, AreTheBytesOfTheWholeRecordsDocuments) {
  LoggedVault vault;
  struct Case {
    std::string id;
    std::size_t count;
    std::size_t failed_every;
    bool with_evidence;
  };
  // Empty, one item, a table, an annexure, the largest full page, abridged pages with a
  // few and with more failed items than are listed, and one with a huge item that spans
  // many of the reader's pieces.
  const std::vector<Case> cases = {{"VS-S-0", 0, 0, false},      {"VS-S-1", 1, 0, true},
                                   {"VS-S-5", 5, 2, false},      {"VS-S-40", 40, 3, true},
                                   {"VS-S-500", 500, 9, false},  {"VS-S-501", 501, 0, true},
                                   {"VS-S-2300", 2300, 97, true}, {"VS-S-1700", 1700, 2, false},
                                   {"VS-S-HUGE", 3, 0, false}};
  for (const Case& c : cases) {
    SanitizationCertificate record = record_of(c.id, c.count, c.failed_every, c.with_evidence);
    if (c.id == "VS-S-HUGE") record.items.set(1, item_object(1, std::string(700'000, 'x')));
    ASSERT_TRUE(store_certificate(vault.vault, vault.folder, record, "unlimited")) << c.id;
    const std::filesystem::path file = vault.folder / certificate_file_name(c.id);
    const Result<SanitizationCertificate> whole = read_stored_certificate(vault.folder, c.id, vault.vault.signing_key.get());
    ASSERT_TRUE(whole.is_ok()) << c.id;
    ASSERT_FALSE(whole.value().key_fingerprint.empty()) << c.id << ": the whole reading checked the signature";

    const auto options_for = [&](const SanitizationCertificate& r) { return signed_options(vault.vault.signing_key, r); };
    const Result<std::string> page = render_html_certificate_from_file(file, vault.vault.signing_key.get(), options_for);
    ASSERT_TRUE(page.is_ok()) << c.id << ": " << page.status().message();
    // Ed25519 gives the same signature for the same key and bytes, so signed pages can be compared
    // whole. Passing the same options_for to both sides makes each decide on signing from the
    // fingerprint its own reading found.
    const std::string expected_page = render_html_certificate(whole.value(), options_for(whole.value()));
    EXPECT_EQ(page.value(), expected_page) << c.id;
    EXPECT_NE(page.value().find(kPageSignatureAttribute), std::string::npos) << c.id << ": the page is signed";

    const Result<FilePieces> csv = csv_ledger_file_pieces(file);
    ASSERT_TRUE(csv.is_ok()) << c.id;
    EXPECT_EQ(all_pieces(csv.value()).value(), render_csv_ledger(whole.value())) << c.id;

    const Result<FilePieces> json = certificate_file_bytes_pieces(file);
    ASSERT_TRUE(json.is_ok()) << c.id;
    const std::string bytes = all_pieces(json.value()).value();
    EXPECT_EQ(bytes, read_text_file(file)) << c.id;
    EXPECT_EQ(bytes, certificate_file_text(whole.value())) << c.id;

    // Without the key, or with a file changed after it was signed, neither reading
    // takes the signature as checked: the pages still agree.
    for (const bool is_changed : {false, true}) {
      if (is_changed) {
        std::string text = read_text_file(file);
        const std::size_t at = text.find("\"organization\": \"");
        ASSERT_NE(at, std::string::npos);
        // The searched text is 17 characters long, so at + 17 is the first letter of the value.
        // Swapping it for Z, or for Y when it is Z already, changes the signed content while the
        // file keeps its length and stays valid JSON.
        text[at + 17] = text[at + 17] == 'Z' ? 'Y' : 'Z';
        write_text_file(file, text);
      }
      // Each round has one reason for an unchecked signature: first no key with the file intact,
      // then the right key with altered bytes. The intact round has to run first, since the change
      // is written over the file.
      const Ed25519Key* key = is_changed ? vault.vault.signing_key.get() : nullptr;
      const Result<SanitizationCertificate> unchecked = read_stored_certificate(vault.folder, c.id, key);
      ASSERT_TRUE(unchecked.is_ok());
      EXPECT_TRUE(unchecked.value().key_fingerprint.empty());
      const Result<std::string> unchecked_page = render_html_certificate_from_file(file, key, options_for);
      ASSERT_TRUE(unchecked_page.is_ok());
      EXPECT_EQ(unchecked_page.value(), render_html_certificate(unchecked.value(), options_for(unchecked.value())))
          << c.id << (is_changed ? ", changed" : ", no key");
      EXPECT_EQ(unchecked_page.value().find(kPageSignatureAttribute), std::string::npos);
    }
  }
}

TEST(StreamedDocuments, RefuseWhatTheWholeReaderRefuses) {
  TempFolder temp;
  const std::string good = certificate_file_text(record_of("VS-BAD", 8, 3, true));
  const std::size_t items_at = good.find("\"items\": [");
  // The closing bracket of the items array sits on its own line, indented by two spaces, so
  // items_end + 3 is the bracket itself. The case that turns the array into an object first
  // replaces 10 characters by 10, which keeps that offset valid.
  const std::size_t items_end = good.rfind("\n  ]");
  ASSERT_NE(items_at, std::string::npos);
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"cut in the last member", good.substr(0, good.size() - 3)},
      {"an item not JSON", std::string(good).replace(good.find("\"type\": \"file\""), 14, "\"type\": fil")},
      {"items twice", std::string(good).insert(items_at, "\"items\": [],\n  ")},
      {"a member twice", std::string(good).insert(1, "\n  \"organization\": \"x\",")},
      {"items not an array", std::string(good).replace(items_at, 10, "\"items\": {").replace(items_end + 3, 1, "}")},
      {"text after it", good + " {}"},
      {"a byte-order mark", "\xEF\xBB\xBF" + good},
      {"a member missing", std::string(good).replace(good.find("\"organization\""), 14, "\"organisation\"")},
      {"an invalid escape", std::string(good).replace(good.find("/srv/data/"), 5, "\\q/sr")},
      {"nested too deeply", std::string(good).insert(items_at + 10, std::string(200, '[') + std::string(200, ']') + ",")},
      {"an empty file", ""},
      {"not an object", "\"text\""},
  };
  for (const auto& [what, text] : damaged) {
    const std::filesystem::path file = temp.path() / "cert_VS-BAD.json";
    write_text_file(file, text);
    // Guards the fixture: if the whole reader took this text, a refusal by the streaming functions
    // below would show a difference, not agreement.
    ASSERT_FALSE(read_stored_certificate(temp.path(), "VS-BAD", nullptr).is_ok()) << what << ": the fixture reads whole";
    const auto options_for = [](const SanitizationCertificate&) { return test_options(); };
    EXPECT_FALSE(render_html_certificate_from_file(file, nullptr, options_for).is_ok()) << what;
    bool is_refused = false;
    for (const bool is_csv : {true, false}) {
      const Result<FilePieces> pieces = is_csv ? csv_ledger_file_pieces(file) : certificate_file_bytes_pieces(file);
      if (!pieces.is_ok()) {
        is_refused = true;
        continue;
      }
      // A fault only the items show is met as the pieces are made, and ends them.
      EXPECT_FALSE(all_pieces(pieces.value()).is_ok()) << what << (is_csv ? ", csv" : ", json");
      is_refused = true;
    }
    EXPECT_TRUE(is_refused) << what;
    EXPECT_FALSE(read_stored_signature(file).has_value()) << what;
  }
  // The array form reads whole: the pieces leave it to that reading.
  const std::filesystem::path file = temp.path() / "cert_VS-BAD.json";
  write_text_file(file, "[\"VS-BAD\"]");
  const Result<FilePieces> pieces = csv_ledger_file_pieces(file);
  ASSERT_FALSE(pieces.is_ok());
  EXPECT_EQ(pieces.status().kind(), Status::Kind::kUnsupported);
}

TEST(RecordFileReader, HandsOverEachItemAsWrittenWhateverThePieces) {
  TempFolder temp;
  const SanitizationCertificate record = record_of("VS-R", 3000, 5, true);
  const std::filesystem::path file = temp.path() / "cert_VS-R.json";
  write_text_file(file, certificate_file_text(record));
  Result<RecordFileReader> reader = RecordFileReader::open(file);
  ASSERT_TRUE(reader.is_ok());
  // The second pass, after rewind, must give the same items, count and bytes as the first, so
  // nothing may carry over. The last rewind also readies the reader for the stopped reading below.
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t seen = 0;
    std::string bytes;
    const Status read = reader.value().read_to_end(
        {[&bytes](std::string_view piece) { bytes += piece; },
         [&](std::size_t index, std::string_view text) -> Status {
           EXPECT_EQ(index, seen);
           EXPECT_EQ(Json::parse(text), record.items[seen]) << index;
           ++seen;
           return Status::ok();
         }});
    ASSERT_TRUE(read.is_ok()) << read.message();
    EXPECT_EQ(seen, record.items.size());
    EXPECT_EQ(reader.value().item_count(), record.items.size());
    EXPECT_EQ(bytes, read_text_file(file));
    const Result<SanitizationCertificate> head = reader.value().head();
    ASSERT_TRUE(head.is_ok());
    SanitizationCertificate without_items = record;
    without_items.items.clear();
    EXPECT_EQ(certificate_file_text(head.value()), certificate_file_text(without_items));
    reader.value().rewind();
  }
  // An item's own error stops the reading there.
  std::size_t taken = 0;
  // No byte callback is given here, so the reader has to accept a null one. Indexes 0 to 10 are
  // handed over, the eleventh call returns the error, and taken stays at 11.
  const Status stopped = reader.value().read_to_end({nullptr, [&taken](std::size_t index, std::string_view) {
                                                       ++taken;
                                                       return index == 10 ? Status::invalid("enough") : Status::ok();
                                                     }});
  EXPECT_FALSE(stopped.is_ok());
  EXPECT_EQ(taken, 11u);
}

}  // namespace
}  // namespace vorn
