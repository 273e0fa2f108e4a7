// Environment variables for tests, on Linux.
#include "environment_variable.hpp"

#include <cstdlib>

namespace vorn::testing {

void set_environment_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void clear_environment_variable(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace vorn::testing
