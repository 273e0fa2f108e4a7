// Finding the control server: a console that already runs (its job is then ours, and
// it shows ours), else one started in this process, which then holds the port so no
// second program writes the same data folder meanwhile.
#include <chrono>
#include <thread>

#include "cli/command_context.hpp"
#include "cli/exit_codes.hpp"

namespace vorn::cli {

void print_out(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void print_error(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

namespace {

// Whether what answers is a Vorn Shredder we may drive, or why not.
bool is_usable(ConsoleClient& client, std::string& problem) {
  const Reply info = client.get("/api/info");
  if (info.status == 200 && info.json && info.json->contains("algorithms")) return true;
  if (info.status == 403) {
    problem = "another user's Vorn Shredder holds 127.0.0.1:8899 (" + info.error_text() +
              "); it must end before this user's command line can run.";
  } else {
    problem = "something other than Vorn Shredder answers on 127.0.0.1:8899 (HTTP " + std::to_string(info.status) + ").";
  }
  return false;
}

}  // namespace

namespace {

bool find_console(CommandContext& context, std::string& problem) {
  if (context.client.is_reachable()) return is_usable(context.client, problem);
  if (!context.start_local_server || !context.start_local_server()) {
    problem = "could not start the program's local server.";
    return false;
  }
  // The server binds on its own thread; a program started at the same moment may win
  // the port, and is then used instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (context.client.is_reachable()) return is_usable(context.client, problem);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  problem = "the program's local server did not answer on 127.0.0.1:8899 within 15 seconds.";
  return false;
}

}  // namespace

bool reach_console(CommandContext& context) {
  std::string problem;
  if (find_console(context, problem)) return true;
  print_error("vorn-shredder: " + problem + "\n");
  return false;
}

int usage_error(const std::string& verb, const std::string& message) {
  print_error("vorn-shredder " + verb + ": " + message + "\nTry 'vorn-shredder " + verb + " --help'.\n");
  return kExitUsage;
}

}  // namespace vorn::cli
