// Child processes on Windows, with the programs every Windows (and Wine) has: output
// and error captured apart, the exit code, a missing program, the time limit.
#include "platform/child_process.hpp"

#include <gtest/gtest.h>

namespace vorn::platform {
namespace {

TEST(ChildProcessWindows, OutputErrorAndExitCodeAreCaptured) {
  auto outcome = run_program("cmd", {"/d", "/c", "echo out&echo err>&2&exit /b 3"}, std::chrono::seconds(20));
  ASSERT_TRUE(outcome.is_ok()) << outcome.status().message();
  EXPECT_EQ(outcome.value().standard_output, "out\r\n");
  EXPECT_EQ(outcome.value().standard_error, "err\r\n");
  EXPECT_EQ(outcome.value().exit_code, 3);
  EXPECT_FALSE(outcome.value().timed_out);
}

TEST(ChildProcessWindows, MissingProgramAndTimeLimit) {
  EXPECT_FALSE(run_program("vorn-no-such-program", {}, std::chrono::seconds(5)).is_ok());

  const auto started = std::chrono::steady_clock::now();
  auto outcome = run_program("ping", {"-n", "30", "127.0.0.1"}, std::chrono::milliseconds(1500));
  ASSERT_TRUE(outcome.is_ok()) << outcome.status().message();
  EXPECT_TRUE(outcome.value().timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vorn::platform
