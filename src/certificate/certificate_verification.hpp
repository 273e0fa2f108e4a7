// Checking a certificate someone hands in: its signature against the keys this
// installation knows (its own and the trusted keys of other installations), its seal,
// and the record's own consistency. Each check answers on its own, so a tampered
// record says what no longer matches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/ed25519.hpp"
#include "util/json_text.hpp"

namespace vorn {

struct KnownKey {
  std::string label;  // "this installation" or the name given when it was trusted
  const Ed25519Key* key = nullptr;
};

struct VerificationCheck {
  std::string name;
  bool passed = false;
  std::string detail;
};

struct VerificationReport {
  bool is_valid = false;        // every check passed
  // What the record itself says (its members but the items), when it could be read:
  // shown as the body of the verdict.
  std::optional<Json> record;
  std::string certificate_id;   // as the record says, when it could be read
  std::string signed_by;        // the label of the key that verified; empty when none did
  std::string key_fingerprint;  // of that key, or the one the document names
  bool is_record_missing = false;  // a saved page that names its record without carrying it
  std::vector<VerificationCheck> checks;
};

// A saved page's own signature and the text it was made over (the page with that
// signature's content left empty); an empty signature for a page that has none.
struct PageSeal {
  std::string message;
  std::string signature_text;
};

// `file_text` is the record's JSON file as received; `signature_text` the Base64 text
// of its .sig file (empty when none came with it); `named_fingerprint` the key a saved
// page names (empty otherwise); `page` the page's seal when a page was handed in: what
// the page shows must then be signed by the key that signed its record.
VerificationReport verify_certificate(std::string_view file_text, std::string_view signature_text,
                                      const std::vector<KnownKey>& keys, std::string_view named_fingerprint = {},
                                      const PageSeal* page = nullptr);

// What a saved HTML certificate carries for verification: the record's JSON file (its
// exact bytes), the signature and the key fingerprint. A page of a record too big to
// carry names the file's SHA-256 instead and has no file text. Nothing when the page
// holds neither (a page of an older version, or not a certificate).
struct PageRecord {
  std::string file_text;
  std::string signature_text;
  std::string key_fingerprint;
  std::string record_digest;  // only on a page without its record
  PageSeal seal;
};
std::optional<PageRecord> read_page_record(std::string_view html);

// Why a page cannot be judged at all: it carries a record, a signature or a seal twice
// (put together from more than one page). Nothing when each is there at most once.
std::optional<std::string> page_assembly_refusal(std::string_view html);

// The answer for a page that does not carry its record: never valid, and one check
// that says the JSON file with its .sig is what can be verified.
VerificationReport page_without_record_report(const PageRecord& page);

}  // namespace vorn
