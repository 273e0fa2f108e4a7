// Signature routes: this installation's public key, the keys of other installations
// it trusts, and the verification of a certificate handed in as its JSON file (with
// the .sig text) or as a saved HTML page.
#include "certificate/handed_in_verification.hpp"
#include "certificate/trusted_keys.hpp"
#include "server/replies.hpp"
#include "server/request_json.hpp"
#include "server/route_table.hpp"

namespace vorn {
namespace {

constexpr const char* kOwnLabel = "this installation";

HttpReply signing_key_route(ServerContext& context, const HttpRequest&) {
  const Ed25519Key* key = context.signing ? context.signing->key.get() : nullptr;
  if (key == nullptr) {
    return json_reply(Json{{"available", false},
                           {"problem", context.signing ? context.signing->problem : "No signing key was loaded."}});
  }
  return json_reply(Json{{"available", true},
                         {"fingerprint", key->fingerprint()},
                         {"fingerprint_grouped", grouped_fingerprint(key->fingerprint())},
                         {"public_key_pem", key->public_pem()},
                         {"problem", ""}});
}

HttpReply public_key_download_route(ServerContext& context, const HttpRequest&) {
  const Ed25519Key* key = context.signing ? context.signing->key.get() : nullptr;
  if (key == nullptr) {
    HttpReply reply = not_found_reply();
    reply.body = "No signing key.";
    return reply;
  }
  HttpReply reply = file_reply(key->public_pem(), "application/x-pem-file");
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"VornShredder_signing_key.pub.pem\"");
  return reply;
}

Json key_json(const TrustedKey& key) {
  return Json{{"label", key.label},
              {"fingerprint", key.fingerprint},
              {"fingerprint_grouped", grouped_fingerprint(key.fingerprint)}};
}

HttpReply trusted_keys_route(ServerContext& context, const HttpRequest&) {
  Json keys = Json::array();
  for (const TrustedKey& key : load_trusted_keys(context.folders.trusted_keys)) keys.push_back(key_json(key));
  return json_reply(Json{{"keys", std::move(keys)}});
}

HttpReply add_trusted_key_route(ServerContext& context, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  const Result<TrustedKey> added =
      add_trusted_key(context.folders.trusted_keys, string_member(body, "pem", ""), string_member(body, "label", ""));
  if (!added.is_ok()) {
    HttpReply reply = error_reply("The key was not added: " + added.status().message() + ".");
    reply.status = 400;
    return reply;
  }
  return json_reply(Json{{"success", true}, {"key", key_json(added.value())}});
}

HttpReply delete_trusted_key_route(ServerContext& context, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  const bool removed = remove_trusted_key(context.folders.trusted_keys, string_member(body, "fingerprint", ""));
  return json_reply(Json{{"success", removed}});
}

// {"json_text": ..., "signature_text": ...} or {"html_text": ...}.
HttpReply verify_route(ServerContext& context, const HttpRequest& request) {
  const Json& body = read_json_body_or_null(request);
  const std::vector<TrustedKey> trusted = load_trusted_keys(context.folders.trusted_keys);
  std::vector<KnownKey> keys;
  if (context.signing && context.signing->key) keys.push_back({kOwnLabel, context.signing->key.get()});
  for (const TrustedKey& key : trusted) keys.push_back({"trusted key \"" + key.label + "\"", &key.key});
  const HandedInVerdict verdict = verify_handed_in(
      {string_member(body, "json_text", ""), string_member(body, "signature_text", ""), string_member(body, "html_text", "")},
      keys);
  if (!verdict.report) {
    HttpReply reply = error_reply(verdict.refusal);
    reply.status = 400;
    return reply;
  }
  return json_reply(verification_report_json(*verdict.report));
}

}  // namespace

std::vector<Route> signature_routes() {
  return {
      {"/api/signing-key", TokenRule::kNone, signing_key_route},
      {"/api/signing-key/download", TokenRule::kNone, public_key_download_route},
      {"/api/trusted-keys", TokenRule::kNone, trusted_keys_route},
      {"/api/trusted-keys/add", TokenRule::kAlways, add_trusted_key_route},
      {"/api/trusted-keys/delete", TokenRule::kAlways, delete_trusted_key_route},
      {"/api/certificates/verify", TokenRule::kAlways, verify_route, /*runs_unlocked=*/true},
  };
}

}  // namespace vorn
