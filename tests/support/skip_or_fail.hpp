// A test that cannot run where it runs says so: skipped on a developer's machine, a
// failure under VORN_CI (CI runs as root with every package installed, so there a
// missing mount, loop device or tool is a fault, never a silent pass).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace vorn::testing {

inline bool skips_are_failures() {
  const char* value = std::getenv("VORN_CI");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

inline ::testing::TestPartResult::Type cannot_run_result() {
  return skips_are_failures() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

}  // namespace vorn::testing

// Use as GTEST_SKIP: SKIP_OR_FAIL_IN_CI() << "why";
#define SKIP_OR_FAIL_IN_CI() \
  return GTEST_MESSAGE_("Cannot run here (a failure under VORN_CI)", ::vorn::testing::cannot_run_result())
