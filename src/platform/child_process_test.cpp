// Child processes: arguments pass through untouched (no shell), output is captured,
// input is empty, and the time limit holds.
#include "platform/child_process.hpp"

#include <gtest/gtest.h>

namespace vorn::platform {
namespace {

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedAndOutputIsCaptured) {
  auto outcome = run_program("printf", {"%s|%s", "a b; $(echo no)", "*"}, std::chrono::seconds(5));
  ASSERT_TRUE(outcome.is_ok()) << outcome.status().message();
  EXPECT_EQ(outcome.value().standard_output, "a b; $(echo no)|*");
  EXPECT_EQ(outcome.value().exit_code, 0);

  outcome = run_program("sh", {"-c", "echo out; echo err >&2; exit 3"}, std::chrono::seconds(5));
  ASSERT_TRUE(outcome.is_ok());
  EXPECT_EQ(outcome.value().standard_output, "out\n");
  EXPECT_EQ(outcome.value().standard_error, "err\n");
  EXPECT_EQ(outcome.value().exit_code, 3);

  // Standard input is /dev/null: cat ends at once with nothing to copy.
  outcome = run_program("cat", {}, std::chrono::seconds(5));
  ASSERT_TRUE(outcome.is_ok());
  EXPECT_EQ(outcome.value().standard_output, "");
  EXPECT_FALSE(outcome.value().timed_out);
}

TEST(ChildProcess, MissingProgramAndTimeLimit) {
  EXPECT_FALSE(run_program("vorn-no-such-program", {}, std::chrono::seconds(5)).is_ok());

  const auto started = std::chrono::steady_clock::now();
  auto outcome = run_program("sleep", {"30"}, std::chrono::milliseconds(300));
  ASSERT_TRUE(outcome.is_ok());
  EXPECT_TRUE(outcome.value().timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // A child that closes its output and lives on is still held to the limit.
  outcome = run_program("sh", {"-c", "exec >&- 2>&-; sleep 30"}, std::chrono::milliseconds(300));
  ASSERT_TRUE(outcome.is_ok());
  EXPECT_TRUE(outcome.value().timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vorn::platform
