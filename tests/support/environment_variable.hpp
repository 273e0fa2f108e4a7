// Test support: setting and clearing the process's environment variables, which the
// platform layer reads (getenv on Linux, the process environment block on Windows).
#pragma once

#include <string>

namespace vorn::testing {

void set_environment_variable(const std::string& name, const std::string& value);
void clear_environment_variable(const std::string& name);

}  // namespace vorn::testing
