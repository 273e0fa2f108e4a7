// One connection per batch: connect, the frames, then the clean ending.
#include "central/syslog_client.hpp"

#include <chrono>

#include "central/syslog_message.hpp"
#include "central/syslog_tls.hpp"
#include "platform/tcp_client.hpp"

namespace vorn {
namespace {

constexpr auto kBatchDeadline = std::chrono::seconds(20);

}  // namespace

Status send_syslog_events(const SyslogSettings& settings, const std::vector<OutboxRecord>& records) {
  std::string frames;
  for (const OutboxRecord& record : records) {
    const std::string event = syslog_event(record);
    if (!event.empty()) frames += octet_counted_frame(event);
  }
  const platform::Deadline deadline = std::chrono::steady_clock::now() + kBatchDeadline;
  const Result<int> socket = platform::connect_tcp(settings.host, settings.port, deadline);
  if (!socket.is_ok()) return Status::io_error("syslog: " + socket.status().message());
  Status sent;
  if (settings.transport == "tls") {
    sent = send_over_tls(socket.value(), settings, frames, deadline);
  } else {
    sent = platform::send_all(socket.value(), frames, deadline);
    if (sent.is_ok()) sent = platform::shut_down_and_wait_for_peer(socket.value(), deadline);
  }
  platform::close_socket(socket.value());
  return sent.is_ok() ? sent : Status::io_error("syslog: " + sent.message());
}

}  // namespace vorn
