// Dispatch of the verbs, and Ctrl+C: before a job starts it ends the process at once
// (nothing was touched); once one runs it is cancelled as the console cancels, and a
// second Ctrl+C ends at once (the job's journal becomes its certificate at the next start).
#include "cli/run_command_line.hpp"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/program_constants.hpp"
#include "cli/certificate_commands.hpp"
#include "cli/command_context.hpp"
#include "cli/exit_codes.hpp"
#include "cli/help_texts.hpp"
#include "cli/job_commands.hpp"
#include "platform/platform.hpp"

namespace vorn::cli {

int report_usage_error(const std::string& error, const std::string& verb) {
  print_error("vorn-shredder: " + error + "\nTry 'vorn-shredder " + (verb.empty() ? "" : verb + " ") + "--help'.\n");
  return kExitUsage;
}

int run_command_line(const CommandLine& command, std::function<bool()> start_local_server) {
  if (command.wants_version) {
    print_out(version_text());
    return kExitDone;
  }
  if (command.wants_help || command.verb.empty()) {
    print_out(help_text(command.verb));
    return kExitDone;
  }
  if (command.verb == "verify") return run_verify(command);

  static StopRequest stop;
  try {
    std::thread([] {
      platform::wait_for_stop_signal();
      if (!stop.is_job_started) std::_Exit(kExitInterrupted);
      stop.is_requested = true;
      platform::wait_for_stop_signal();
      std::_Exit(kExitInterrupted);
    }).detach();
  } catch (const std::system_error& error) {
    print_error(std::string("vorn-shredder: failed to spawn thread: ") + error.what() + "\n");
    return kExitUnavailable;
  }
  ConsoleClient client(kControlPort);
  CommandContext context{client, std::move(start_local_server), stop};
  if (command.verb == "shred") return run_shred_command(command, context);
  if (command.verb == "wipe-free-space") return run_wipe_free_space_command(command, context);
  if (command.verb == "wipe-volume") return run_wipe_volume_command(command, context);
  if (command.verb == "certificates list") return run_certificates_list(command, context);
  if (command.verb == "certificates show") return run_certificates_show(command, context);
  if (command.verb == "certificates export") return run_certificates_export(command, context);
  if (command.verb == "certificates verify-vault") return run_certificates_verify_vault(command, context);
  return report_usage_error("unknown command '" + command.verb + "'");
}

}  // namespace vorn::cli
