// Vault routes: whether the vault is complete (its log, checkpoint and files agree), and
// how far its history has been sent to the central record. The work is the jobs wing's;
// this only renders it.
#include "server/replies.hpp"
#include "server/route_table.hpp"

namespace vorn {
namespace {

Json verification_json(const VaultVerification& result) {
  Json gaps = Json::array();
  for (const VaultGap& gap : result.gaps) {
    gaps.push_back(Json{{"subject", gap.subject}, {"problem", gap.problem}, {"text", gap.text()}});
  }
  return Json{{"complete", result.is_complete},
              {"log_entries", result.log_entries},
              {"log_head", result.log_head},
              {"certificates", result.certificates},
              {"checkpoint", Json{{"present", result.has_checkpoint},
                                  {"size", result.checkpoint_size},
                                  {"head", result.checkpoint_head}}},
              {"gaps", std::move(gaps)}};
}

HttpReply verify_route(ServerContext& context, const HttpRequest&) {
  return json_reply(verification_json(context.jobs->verify_vault()));
}

Json receiver_json(const CentralReceiverStatus& receiver) {
  return Json{{"enabled", receiver.is_enabled},
              {"waiting", receiver.waiting},
              {"last_error", receiver.last_error},
              {"retry_in_seconds", receiver.retry_in_seconds}};
}

HttpReply central_record_route(ServerContext& context, const HttpRequest&) {
  const CentralRecordStatus status = context.jobs->central_record_status();
  return json_reply(Json{{"waiting", status.waiting},
                         {"postgresql", receiver_json(status.postgresql)},
                         {"syslog", receiver_json(status.syslog)}});
}

}  // namespace

std::vector<Route> vault_routes() {
  return {
      {"/api/vault/verify", TokenRule::kNone, verify_route},
      {"/api/central-record", TokenRule::kNone, central_record_route},
  };
}

}  // namespace vorn
