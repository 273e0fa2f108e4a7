// Environment variables for tests, on Windows: the process environment block that
// GetEnvironmentVariableW reads, and the C runtime's copy that getenv reads.
#include "environment_variable.hpp"

#include <cstdlib>

namespace vorn::testing {

void set_environment_variable(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

void clear_environment_variable(const std::string& name) { _putenv_s(name.c_str(), ""); }

}  // namespace vorn::testing
