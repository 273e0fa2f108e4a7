// Job routes. "/api/status" reports the shared job state as one consistent snapshot,
// built entirely under the job state's lock.
#include <chrono>
#include <mutex>

#include "server/replies.hpp"
#include "server/route_table.hpp"

namespace vorn {
namespace {

HttpReply status_route(ServerContext& context, const HttpRequest&) {
  JobState& state = *context.job_state;
  std::lock_guard guard(state.lock);
  const bool has_certificate = state.last_certificate.has_value();
  return json_reply(Json{
      {"is_running", state.is_running},
      {"progress_pct", state.progress_pct},
      {"current_idx", state.current_idx},
      {"total_items", state.total_items},
      {"current_status", state.status_text},
      {"bytes_written", state.bytes_written},
      {"elapsed_seconds", reported_elapsed_seconds(state, std::chrono::steady_clock::now())},
      {"has_certificate", has_certificate},
      {"certificate_ready", has_certificate},
  });
}

}  // namespace

std::vector<Route> job_routes() { return {{"/api/status", TokenRule::kNone, status_route}}; }

}  // namespace vorn
