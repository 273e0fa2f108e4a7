// Certificate routes: the selected certificate as an HTML page, an HTML or CSV
// attachment, JSON, or saved through the native save dialog; the record's JSON file and
// its signature file; the history list; and deletion of one or all stored certificates.
#include <stdexcept>

#include "certificate/certificate_documents.hpp"
#include "certificate/certificate_json.hpp"
#include "certificate/certificate_signature.hpp"
#include "certificate/certificate_vault.hpp"
#include "certificate/signing_identity.hpp"
#include "jobs/job_control.hpp"
#include "platform/platform.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"
#include "util/base64.hpp"

namespace vorn {
namespace {

constexpr const char* kNoCertificate = "No certificate generated yet.";

HttpReply no_certificate_reply() {
  HttpReply reply = not_found_reply();
  reply.body = kNoCertificate;
  return reply;
}

// A value from the query: the first pair named exactly `name` decides; its text after
// '=' is taken unchanged (no percent-decoding); a bare name means none.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  query = query.substr(0, query.find('?'));
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      if (eq == std::string_view::npos) return std::nullopt;
      return std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::optional<std::string> query_identifier(std::string_view query) { return query_value(query, "id"); }

// Identifiers made by the program are plain ASCII; one read from a hand-edited vault
// file could hold anything, so header values keep only printable ASCII.
std::string header_safe(std::string_view text) {
  std::string safe;
  for (char c : text) safe.push_back((c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? c : '_');
  return safe;
}

std::string html_file_name(const std::string& id) { return "VornShredder_Certificate_" + id + ".html"; }
std::string csv_file_name(const std::string& id) { return "VornShredder_Ledger_" + id + ".csv"; }

enum class Document { kHtmlPage, kHtmlAttachment, kCsvAttachment, kJsonFile, kSignatureFile };

HttpReply attachment(std::string_view bytes, std::string_view type, const std::string& name) {
  HttpReply reply = file_reply(bytes, type);
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + header_safe(name) + "\"");
  return reply;
}

// A page of a record this installation signed is signed itself, so a page edited
// afterwards no longer verifies.
CertificatePageOptions page_options(const std::shared_ptr<const SigningIdentity>& signing,
                                    const SanitizationCertificate& record) {
  CertificatePageOptions options;
  std::shared_ptr<const Ed25519Key> key = signing ? signing->key : nullptr;
  if (key && !record.key_fingerprint.empty() && key->fingerprint() == record.key_fingerprint) {
    options.sign_page = [key](std::string_view page) -> std::optional<std::string> {
      Result<std::string> signature = key->sign(page);
      if (!signature.is_ok()) return std::nullopt;
      return base64_encode(signature.value());
    };
  }
  return options;
}

// The document of a record held whole (not stored), or of a stored one whose file is
// in the array form: made from the whole record.
TextPieces whole_record_pieces(const std::shared_ptr<JobControl>& jobs,
                               const std::shared_ptr<const SigningIdentity>& signing,
                               const SanitizationCertificate& summary, Document kind) {
  std::shared_ptr<const SanitizationCertificate> record = jobs->shared_whole_record(summary);
  if (!record) throw std::runtime_error("the record's file can no longer be read");
  if (kind == Document::kCsvAttachment) return csv_ledger_pieces(std::move(record));
  if (kind == Document::kJsonFile) return certificate_file_pieces(std::move(record));
  // A page lists at most a thousand items: it is made at once.
  auto page = std::make_shared<std::string>(render_html_certificate(*record, page_options(signing, *record)));
  return [page](std::string& piece) {
    piece += *page;
    return false;
  };
}

// A stored record's document, read from its file in pieces as it is sent: memory holds
// a piece of the file and of the document, however many items the record has (the page,
// which carries at most a thousand of them, is made whole from one reading).
TextPieces stored_record_pieces(const std::shared_ptr<JobControl>& jobs,
                                const std::shared_ptr<const SigningIdentity>& signing,
                                const SanitizationCertificate& summary, Document kind) {
  const std::optional<std::filesystem::path> file = jobs->record_file(summary);
  if (!file) return whole_record_pieces(jobs, signing, summary, kind);
  Result<FilePieces> pieces = Status::ok();
  if (kind == Document::kCsvAttachment) {
    pieces = csv_ledger_file_pieces(*file);
  } else if (kind == Document::kJsonFile) {
    pieces = certificate_file_bytes_pieces(*file);
  } else {
    const std::shared_ptr<const Ed25519Key> key = jobs->vault_key();
    Result<std::string> page = render_html_certificate_from_file(
        *file, key.get(), [&signing](const SanitizationCertificate& record) { return page_options(signing, record); });
    if (page.is_ok()) {
      auto text = std::make_shared<std::string>(std::move(page).value());
      pieces = FilePieces([text](std::string& piece) -> Result<bool> {
        piece += *text;
        return false;
      });
    } else {
      pieces = page.status();
    }
  }
  if (!pieces.is_ok() && pieces.status().kind() == Status::Kind::kUnsupported) {
    return whole_record_pieces(jobs, signing, summary, kind);
  }
  if (!pieces.is_ok()) throw std::runtime_error("the record's file can no longer be read");
  return [file_pieces = std::move(pieces).value()](std::string& piece) {
    Result<bool> more = file_pieces(piece);
    // The reply is under way: all its reader can be told is that it was cut short.
    if (!more.is_ok()) throw std::runtime_error(more.status().message());
    return more.value();
  };
}

// The document of a record, made as it is sent, after the handler returned: under the
// handlers' lock only the record's summary is looked up.
BodyPieces document_pieces(ServerContext& context, const SanitizationCertificate& summary, Document kind) {
  struct Source {
    std::shared_ptr<JobControl> jobs;
    std::shared_ptr<const SigningIdentity> signing;
    SanitizationCertificate summary;
    Document kind;
    TextPieces pieces;
  };
  auto source = std::make_shared<Source>(Source{context.jobs, context.signing, summary, kind, nullptr});
  return [source](std::string& piece) {
    if (!source->pieces) {
      source->pieces = stored_record_pieces(source->jobs, source->signing, source->summary, source->kind);
    }
    return source->pieces(piece);
  };
}

HttpReply document_reply(ServerContext& context, const HttpRequest& request, Document kind) {
  const std::optional<std::string> id = query_identifier(request.query());
  const std::optional<SanitizationCertificate> certificate = context.jobs->find_certificate_summary(id);
  if (!certificate) return no_certificate_reply();
  // The pair an auditor checks: the exact bytes that were signed, and the signature.
  const std::string file_name = certificate_file_name(certificate->certificate_id);
  if (kind == Document::kSignatureFile) {
    // A big record's summary leaves its signature with the rest of its file, which is
    // read through (not held) to see that it is still a record.
    std::optional<SanitizationCertificate> record;
    if (const std::optional<std::filesystem::path> file = context.jobs->record_file(*certificate)) {
      record = read_stored_signature(*file);
    }
    if (!record) {
      const std::shared_ptr<const SanitizationCertificate> whole = context.jobs->shared_whole_record(*certificate);
      if (whole) record = *whole;
    }
    if (!record) return no_certificate_reply();
    if (record->signature.empty()) {
      HttpReply reply = not_found_reply();
      reply.body = "This certificate is not signed.";
      return reply;
    }
    return attachment(record->signature + "\n", "text/plain; charset=utf-8", signature_file_name(file_name));
  }
  std::string type = "text/html; charset=utf-8";
  std::string name;
  if (kind == Document::kJsonFile) {
    type = "application/json; charset=utf-8";
    name = file_name;
  } else if (kind == Document::kCsvAttachment) {
    type = "text/csv; charset=utf-8";
    name = csv_file_name(certificate->certificate_id);
  } else if (kind == Document::kHtmlAttachment) {
    name = html_file_name(certificate->certificate_id);
  }
  HttpReply reply = file_reply("", type);
  if (!name.empty()) reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + header_safe(name) + "\"");
  reply.body_pieces = document_pieces(context, *certificate, kind);
  return reply;
}

HttpReply html_route(ServerContext& c, const HttpRequest& r) { return document_reply(c, r, Document::kHtmlPage); }
HttpReply download_route(ServerContext& c, const HttpRequest& r) {
  return document_reply(c, r, Document::kHtmlAttachment);
}
HttpReply csv_route(ServerContext& c, const HttpRequest& r) { return document_reply(c, r, Document::kCsvAttachment); }
HttpReply file_route(ServerContext& c, const HttpRequest& r) { return document_reply(c, r, Document::kJsonFile); }
HttpReply signature_route(ServerContext& c, const HttpRequest& r) {
  return document_reply(c, r, Document::kSignatureFile);
}

HttpReply json_route(ServerContext& context, const HttpRequest&) {
  const std::optional<SanitizationCertificate> last = context.jobs->last_certificate_summary();
  if (!last) return no_certificate_reply();
  HttpReply reply = json_reply(nullptr);
  reply.body.clear();
  reply.body_pieces = document_pieces(context, *last, Document::kJsonFile);
  return reply;
}

HttpReply save_route(ServerContext& context, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  const bool as_csv = string_member(body, "format", "") == "csv";
  std::optional<std::string> id;
  if (const Json* named = json_member(body, "id"); named && named->is_string()) id = named->get<std::string>();

  const std::optional<SanitizationCertificate> certificate = context.jobs->find_certificate(id);
  if (!certificate) return json_reply(Json{{"error", "No certificate available."}, {"success", false}});

  const std::string text = as_csv ? render_csv_ledger(*certificate)
                                  : render_html_certificate(*certificate, page_options(context.signing, *certificate));
  const std::string name =
      as_csv ? csv_file_name(certificate->certificate_id) : html_file_name(certificate->certificate_id);
  const SaveFilter filter = as_csv ? SaveFilter{"CSV Audit Ledger", "*.csv"} : SaveFilter{"HTML Certificate", "*.html"};
  const Result<DialogChoice> choice = context.dialogs->choose_save_path(name, filter);
  if (!choice.is_ok()) {
    // Without a desktop session the console hands the file to the browser instead.
    if (choice.status().kind() == Status::Kind::kUnsupported) {
      return json_reply(Json{{"dialog_unavailable", true}, {"error", choice.status().message()}, {"success", false}});
    }
    return error_reply(choice.status().message());
  }
  if (choice.value().cancelled || choice.value().paths.empty()) {
    return json_reply(Json{{"cancelled", true}, {"success", false}});
  }
  const std::string& path = choice.value().paths.front();
  const Status written = platform::replace_file_atomically(path, text, platform::FileAccess::kUsual);
  if (!written.is_ok()) return error_reply(written.message());
  return json_reply(Json{{"path", path}, {"success", true}});
}

// With "summary=1" every member but the items (what the vault screen shows: small
// and quick however big the records are), made at once. Otherwise the whole records,
// read from their files one at a time as the reply is written: memory holds one record
// however big the vault, and the other requests are not held up while it goes out.
// Either way the records are written as text, never as one tree of values (that took
// several times the reply's size: 1.9 GiB for a 278 MiB list). While the vault indexes
// the files its index did not describe, the list holds those read so far and says how
// far it is ("indexing": true, "indexed" of "indexing_total" files found at start); an
// indexed vault's list has none of these members.
HttpReply list_route(ServerContext& context, const HttpRequest& request) {
  const bool is_summary = query_value(request.query(), "summary") == "1";
  struct Listing {
    std::string text = "{\"certificates\":[";
    std::size_t total = 0;
    std::vector<std::string> ids;
    std::size_t next = 0;
    VaultIndexingStatus indexing;
    // The members in the order every other reply's object has them (by name).
    void append_text(const std::string& object) {
      text += total++ == 0 ? "" : ",";
      text += object;
    }
    void append(const Json& object) { append_text(to_compact_json(object)); }
    void finish() {
      text += "]";
      if (indexing.is_indexing) {
        text += ",\"indexed\":" + std::to_string(indexing.indexed) +
                ",\"indexing\":true,\"indexing_total\":" + std::to_string(indexing.total);
      }
      text += ",\"total\":" + std::to_string(total) + "}";
    }
  };
  auto listing = std::make_shared<Listing>();
  // Taken before the records: a file indexed in between is listed, and said to be.
  listing->indexing = context.jobs->vault_indexing();
  context.jobs->visit_certificates([&](const SanitizationCertificate& certificate) {
    if (is_summary) {
      Json object = certificate_json_object(certificate);
      object.erase("items");
      listing->append(object);
    } else {
      listing->ids.push_back(certificate.certificate_id);
    }
  });
  HttpReply reply = json_reply(Json::object());
  if (is_summary) {
    listing->finish();
    reply.body = std::move(listing->text);
    return reply;
  }
  // A record deleted meanwhile is left out, as it would have been a moment later.
  reply.body_pieces = [listing, jobs = context.jobs](std::string& piece) {
    while (listing->next < listing->ids.size()) {
      if (const auto record = jobs->stored_certificate(listing->ids[listing->next++])) {
        listing->append_text(certificate_object_text(*record));
        piece += listing->text;
        listing->text.clear();
        return true;
      }
    }
    listing->finish();
    piece += listing->text;
    return false;
  };
  return reply;
}

HttpReply delete_route(ServerContext& context, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  // The first of the two names that holds a string.
  const std::string id = string_member(body, "certificate_id", string_member(body, "id"));
  (void)platform::create_folders(context.folders.certificates);
  const bool removed = context.jobs->delete_certificate(id);
  return json_reply(Json{{"certificate_id", id}, {"success", removed}});
}

HttpReply purge_route(ServerContext& context, const HttpRequest&) {
  (void)platform::create_folders(context.folders.certificates);
  const std::uint64_t count = context.jobs->purge_certificates();
  return json_reply(Json{{"purged_count", count}, {"success", true}});
}

}  // namespace

std::vector<Route> certificate_routes() {
  return {
      {"/api/certificate/html", TokenRule::kNone, html_route},
      {"/api/certificate/download", TokenRule::kNone, download_route},
      {"/api/certificate/csv", TokenRule::kNone, csv_route},
      {"/api/certificate/file", TokenRule::kNone, file_route},
      {"/api/certificate/signature", TokenRule::kNone, signature_route},
      {"/api/certificate/save", TokenRule::kAlways, save_route},
      {"/api/certificate/json", TokenRule::kNone, json_route},
      {"/api/certificates", TokenRule::kNone, list_route},
      {"/api/certificates/delete", TokenRule::kAlways, delete_route},
      {"/api/certificates/purge-all", TokenRule::kAlways, purge_route},
  };
}

}  // namespace vorn
