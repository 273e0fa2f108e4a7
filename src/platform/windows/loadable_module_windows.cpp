// Modules beside the program on Windows: DLLs loaded by absolute path only.
#include <windows.h>

#include "platform/loadable_module.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

Result<std::filesystem::path> executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) return windows_status(GetLastError(), "locate", "the running program");
    if (size < buffer.size()) {
      buffer.resize(size);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

Result<void*> open_module_symbol(const std::filesystem::path& file, const std::string& symbol) {
  if (!file.is_absolute()) return Status::invalid("open module " + utf8_text(file.native()) + ": not an absolute path");
  // The module's own folder for its dependencies; never the current folder or PATH.
  HMODULE module = LoadLibraryExW(system_path(file).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return windows_status(GetLastError(), "open module", file);
  FARPROC address = GetProcAddress(module, symbol.c_str());
  if (address == nullptr) return windows_status(GetLastError(), "find " + symbol + " in", file);
  return reinterpret_cast<void*>(address);
}

}  // namespace vorn::platform
