// The desktop window and the native dialogs live in a module of their own (vorn_gui.so,
// built from src/gui/), opened only when the environment names a display: a headless
// run never maps GTK or WebKit. This is the table the module hands over and how the
// program finds it. Main thread, before any other thread uses the module.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop_dialogs.hpp"
#include "util/status.hpp"

namespace vorn {

// Raised whenever the table or a type it passes changes: the program and its module
// come from one build, and an older module left installed must be refused, not called.
inline constexpr int kDesktopModuleVersion = 1;
inline constexpr const char* kDesktopModuleFile = "vorn_gui.so";      // CMake target vorn_gui
inline constexpr const char* kDesktopModuleEntry = "vorn_desktop_module";

// What the window needs from the program; the module links none of the program's code.
struct WindowSetup {
  std::filesystem::path web_view_profile;  // exists; local storage, cookies and cache
  std::string console_address;             // "http://127.0.0.1:8899"
  std::string_view icon_rgba;              // 64x64 RGBA, lives as long as the program
};

struct DesktopModule {
  int version = 0;  // kDesktopModuleVersion of the build that made the module
  // False when GTK cannot open the display named by the environment.
  bool (*connect_to_display)() = nullptr;
  // The desktop's pickers and save dialog. REQUIRES: connect_to_display() was true.
  std::shared_ptr<DesktopDialogs> (*native_dialogs)() = nullptr;
  // Shows the window and runs the event loop; never returns (closing the window ends
  // the process with status 0, a window that cannot be made with status 1).
  void (*run_main_window)(const WindowSetup& setup) = nullptr;
};

// The C entry point the module exports under kDesktopModuleEntry.
using DesktopModuleEntry = const DesktopModule* (*)();

// True when $DISPLAY or $WAYLAND_DISPLAY is set and not empty: only then is the
// module worth opening.
bool environment_names_display();

// Where the module may lie, in the order tried: beside the executable (the build
// folder), then ../lib/vorn-shredder/ (an installed bin/).
std::vector<std::filesystem::path> desktop_module_places(const std::filesystem::path& executable_folder);

// Opens the first module found in those places and checks its table. The failure
// names each place tried, or the module and what is wrong with it.
Result<const DesktopModule*> load_desktop_module();

}  // namespace vorn
