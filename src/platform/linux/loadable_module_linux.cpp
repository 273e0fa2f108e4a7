// dlopen with an absolute path: the loader then searches nothing, whatever
// LD_LIBRARY_PATH or the current folder hold.
#include "platform/loadable_module.hpp"

#include <dlfcn.h>

#include <system_error>

namespace vorn::platform {

Result<std::filesystem::path> executable_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) {
    return Status::io_error("Cannot tell where the program lies (/proc/self/exe): " +
                            (error ? error.message() : std::string("not an absolute path")));
  }
  return self.parent_path();
}

Result<void*> open_module_symbol(const std::filesystem::path& file, const std::string& symbol) {
  if (!file.is_absolute()) return Status::invalid("Refusing to open a module by a relative path: " + file.string());
  // Never closed: the window and its dialogs use the module until the process ends.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    return Status::io_error(reason != nullptr ? reason : "dlopen failed: " + file.string());
  }
  dlerror();  // clear, so the check below sees only this lookup's failure
  void* address = dlsym(module, symbol.c_str());
  if (address == nullptr) {
    const char* reason = dlerror();
    return Status::error(Status::Kind::kNotFound, file.string() + " has no entry point " + symbol +
                                                      (reason != nullptr ? std::string(": ") + reason : ""));
  }
  return address;
}

}  // namespace vorn::platform
