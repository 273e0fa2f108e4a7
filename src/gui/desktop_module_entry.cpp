// The module's one exported name: the table through which the program reaches the
// window and the native dialogs (app/desktop_module.hpp). Everything else in the
// module is hidden, so none of it can stand in for the program's own code.
#include <memory>

#include "app/desktop_module.hpp"
#include "gui/desktop_window.hpp"
#include "gui/native_dialogs.hpp"

namespace vorn::gui {
namespace {

// One set for the process, made once the display is open; the window answers their
// waiting requests when it closes.
const std::shared_ptr<NativeDialogs>& dialogs() {
  static const auto instance = std::make_shared<NativeDialogs>();
  return instance;
}

std::shared_ptr<DesktopDialogs> native_dialogs() { return dialogs(); }

void run_window(const WindowSetup& setup) { run_main_window(setup, dialogs()); }

constexpr DesktopModule kTable{kDesktopModuleVersion, connect_to_display, native_dialogs, run_window};

}  // namespace
}  // namespace vorn::gui

extern "C" __attribute__((visibility("default"))) const vorn::DesktopModule* vorn_desktop_module() {
  return &vorn::gui::kTable;
}
