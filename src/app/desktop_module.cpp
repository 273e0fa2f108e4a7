// Finding and opening the desktop window's module; the loading itself is the platform's.
#include "app/desktop_module.hpp"

#include <system_error>

#include "platform/loadable_module.hpp"
#include "platform/platform.hpp"

namespace vorn {

bool environment_names_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = platform::environment_text(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

std::vector<std::filesystem::path> desktop_module_places(const std::filesystem::path& executable_folder) {
  return {executable_folder / kDesktopModuleFile,
          executable_folder.parent_path() / "lib" / "vorn-shredder" / kDesktopModuleFile};
}

Result<const DesktopModule*> load_desktop_module() {
  const Result<std::filesystem::path> folder = platform::executable_folder();
  if (!folder.is_ok()) return folder.status();
  std::string tried;
  for (const std::filesystem::path& place : desktop_module_places(folder.value())) {
    std::error_code error;
    if (!std::filesystem::exists(place, error)) {
      tried += (tried.empty() ? "" : ", ") + place.string();
      continue;
    }
    const Result<void*> entry = platform::open_module_symbol(place, kDesktopModuleEntry);
    if (!entry.is_ok()) return entry.status();
    const DesktopModule* module = reinterpret_cast<DesktopModuleEntry>(entry.value())();
    if (module == nullptr || module->version != kDesktopModuleVersion) {
      return Status::error(Status::Kind::kUnsupported, place.string() + " belongs to another version of the program");
    }
    if (module->connect_to_display == nullptr || module->native_dialogs == nullptr ||
        module->run_main_window == nullptr) {
      return Status::error(Status::Kind::kUnsupported, place.string() + " lacks part of its table");
    }
    return module;
  }
  return Status::error(Status::Kind::kNotFound, "no " + std::string(kDesktopModuleFile) + " at " + tried);
}

}  // namespace vorn
