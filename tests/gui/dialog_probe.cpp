// Test driver for the native dialogs: the GTK loop runs on the main thread as in the
// program, and a second thread plays the server, one command per stdin line:
//   files | folders | save<TAB>default name<TAB>filter name<TAB>pattern | shutdown-while-open
// Each answer is one JSON line on stdout: {"cancelled":..,"paths":[..]} or {"error":..}.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/desktop_window.hpp"
#include "gui/native_dialogs.hpp"

namespace {

void print_answer(const vorn::Result<vorn::DialogChoice>& result) {
  nlohmann::json line;
  if (result.is_ok()) {
    line["cancelled"] = result.value().cancelled;
    line["paths"] = result.value().paths;
  } else {
    line["error"] = result.status().message();
  }
  std::cout << line.dump() << std::endl;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
  return fields;
}

void serve_commands(std::shared_ptr<vorn::gui::NativeDialogs> dialogs) {
  for (std::string line; std::getline(std::cin, line);) {
    const std::vector<std::string> fields = split_tabs(line);
    if (fields.empty()) continue;
    if (fields[0] == "files" || fields[0] == "folders") {
      print_answer(dialogs->pick_paths(fields[0] == "folders"));
    } else if (fields[0] == "save" && fields.size() == 4) {
      print_answer(dialogs->choose_save_path(fields[1], vorn::SaveFilter{fields[2], fields[3]}));
    } else if (fields[0] == "shutdown-while-open") {
      // The window closes while the server waits on an open dialog.
      std::thread([dialogs] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        dialogs->shut_down();
      }).detach();
      print_answer(dialogs->pick_paths(false));
      print_answer(dialogs->pick_paths(false));  // refused at once after the shut-down
    } else {
      std::cout << R"({"error":"unknown command"})" << std::endl;
    }
  }
  std::_Exit(0);
}

}  // namespace

int main() {
  if (!vorn::gui::connect_to_display()) {
    std::fputs("dialog_probe: no display\n", stderr);
    return 2;
  }
  auto dialogs = std::make_shared<vorn::gui::NativeDialogs>();
  std::thread(serve_commands, dialogs).detach();
  std::cout << R"({"ready":true})" << std::endl;
  gtk_main();
  return 0;
}
