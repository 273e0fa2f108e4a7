// Start-up: data folders, the jobs wing with the stored certificates, the control
// server on its own thread, then the desktop window (a module opened only when a
// display is named), or, without one or with `serve`, headless serving until
// SIGINT/SIGTERM. Any other command goes to the command line, which uses a running
// console or starts the same server in this process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/data_folders.hpp"
#include "app/desktop_dialogs.hpp"
#include "app/desktop_module.hpp"
#include "app/embedded_assets.hpp"
#include "app/program_constants.hpp"
#include "certificate/signing_identity.hpp"
#include "cli/command_line.hpp"
#include "cli/run_command_line.hpp"
#include "jobs/job_control.hpp"
#include "platform/notification_area.hpp"
#include "platform/platform.hpp"
#include "platform/stop_signals.hpp"
#include "server/control_server.hpp"
#include "util/secure_random.hpp"

namespace {

using namespace vorn;

void write_line(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

// The window's module when a display is named and the module opens; otherwise nothing,
// and a module that fails is reported: the console is then served without a window.
const DesktopModule* open_desktop_module() {
  if (!environment_names_display()) return nullptr;
  const Result<const DesktopModule*> module = load_desktop_module();
  if (module.is_ok()) return module.value();
  write_line(stderr, "Failed to load the desktop window module (" + module.status().message() +
                         "); the console is served without a window.\n");
  return nullptr;
}

struct Instance {
  DataFolders folders;
  std::shared_ptr<const SigningIdentity> signing;
  std::shared_ptr<JobControl> jobs;
};

Instance open_instance() {
  Instance instance;
  instance.folders = locate_data_folders();
  // Before the data folder's modes are mended: a key found open to others may have been
  // copied, so it is refused rather than quietly made private again.
  instance.signing = std::make_shared<const SigningIdentity>(
      load_signing_identity(instance.folders.signing_key, instance.folders.public_key));
  ensure_data_folders(instance.folders);
  if (!instance.signing->key) write_line(stderr, instance.signing->problem + "\n");
  instance.jobs = std::make_shared<JobControl>(instance.folders);
  instance.jobs->open_vault(system_random(), instance.signing->key);
  return instance;
}

// Today's start-up: the window when there is a display (and it is allowed), else headless.
int run_console(bool may_open_window) {
  const Instance instance = open_instance();
  const auto& jobs = instance.jobs;
  // The display is opened before the server starts, because the server must know
  // whether its dialogs are the desktop's or the headless form.
  // Where an icon stands for the window (Windows), there is no window module to open.
  const DesktopModule* desktop =
      may_open_window && !platform::has_notification_area() ? open_desktop_module() : nullptr;
  const bool has_display = desktop != nullptr && desktop->connect_to_display();
  if (desktop != nullptr && !has_display) {
    write_line(stderr, "Could not open the display that DISPLAY or WAYLAND_DISPLAY names; the console is served "
                       "without a window.\n");
  }
  const std::shared_ptr<DesktopDialogs> dialogs = has_display ? desktop->native_dialogs() : make_headless_dialogs();

  // Without a web view for the window (Windows), the console opens in the default
  // browser and an icon in the notification area stands for the window.
  const bool has_icon = !has_display && may_open_window && platform::has_notification_area();
  try {
    std::thread(run_control_server, kControlPort, jobs, instance.folders, dialogs, instance.signing, false).detach();
    if (has_display || has_icon) {
      // A desktop session may still end the program with SIGTERM (log-out) or SIGINT;
      // like closing the window, that ends it at once.
      std::thread([jobs] {
        platform::wait_for_stop_signal();
        (void)jobs->store_certificates_at_exit();
        std::_Exit(EXIT_SUCCESS);
      }).detach();
    }
  } catch (const std::system_error& error) {
    write_line(stderr, std::string("failed to spawn thread: ") + error.what() + "\n");
    return EXIT_FAILURE;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kServerStartDelayMs));

  if (has_display) {
    (void)platform::create_folders(instance.folders.web_view);  // a failure shows up as lost preferences only
    desktop->run_main_window(WindowSetup{instance.folders.web_view, console_origin(kControlPort),
                                         embedded_asset("window_icon_64.rgba").value_or(std::string_view())});
  }

  if (has_icon) {
    if (const Status opened = platform::open_in_browser(console_origin(kControlPort)); !opened.is_ok()) {
      write_line(stderr, opened.message() + "\n");
    }
    write_line(stdout, "[Vorn Shredder Native] The console is at " + console_origin(kControlPort) +
                           "; the icon in the notification area opens it again or quits.\n");
    platform::close_own_console_window();
    const Status shown = platform::run_notification_icon("Vorn Shredder", console_origin(kControlPort));
    if (shown.is_ok()) {
      (void)jobs->store_certificates_at_exit();  // like closing the window
      std::_Exit(EXIT_SUCCESS);
    }
    write_line(stderr, "No notification-area icon (" + shown.message() + "); the console is served until stopped.\n");
  }

  write_line(stdout, "[Vorn Shredder Native] No desktop display; the console is at " + console_origin(kControlPort) +
                         " (open it in a web browser).\n");
  platform::wait_for_stop_signal();
  // Like closing the window: end at once, whatever job may be running (its journal
  // turns into its certificate at the next start); only unstored proof gets a try.
  (void)jobs->store_certificates_at_exit();
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so every thread inherits the blocked stop signals.
  platform::hold_stop_signals();
  platform::end_process_on_stop_signals();
  platform::limit_allocator_arenas();
  platform::raise_open_file_limit();

  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return run_console(true);
  const cli::ParsedCommandLine parsed = cli::parse_command_line(words);
  if (!parsed.command) std::_Exit(cli::report_usage_error(parsed.error, parsed.verb));
  const cli::CommandLine& command = *parsed.command;
  if (command.verb == "serve" && !command.wants_help && !command.wants_version) return run_console(false);

  // Kept for the life of the process: its server thread serves until the process ends.
  static std::shared_ptr<JobControl> local_jobs;
  const int status = cli::run_command_line(command, [] {
    Instance instance = open_instance();
    local_jobs = instance.jobs;
    try {
      std::thread(run_control_server, kControlPort, instance.jobs, instance.folders, make_headless_dialogs(),
                  instance.signing, true)
          .detach();
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  });
  if (local_jobs) (void)local_jobs->store_certificates_at_exit();
  std::fflush(stdout);
  std::fflush(stderr);
  // The server thread is still serving: end without running destructors under it.
  std::_Exit(status);
}
