/*
 * Checks the shared job state without running a job: its initial values, the cancel flag shared
 * between handles, and the choice between running and stored time. Time points are passed in as
 * arguments, so the elapsed-time checks need no sleeping. Tests that read guarded members hold the
 * lock themselves, as the elapsed-time helper requires.
 */
#include "jobs/job_state.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

TEST(JobState, StartsReadyAndIdle) {
  const SharedJobState state = create_job_state();
  std::lock_guard guard(state->lock);
  EXPECT_EQ(state->status_text, "Ready");
  EXPECT_FALSE(state->is_running);
  EXPECT_EQ(state->progress_pct, 0.0);
  EXPECT_EQ(state->current_idx, 0u);
  EXPECT_EQ(state->total_items, 0u);
  EXPECT_EQ(state->bytes_written, 0u);
  EXPECT_FALSE(state->start_time.has_value());
  EXPECT_FALSE(state->vault.last_certificate.has_value());
  EXPECT_TRUE(state->vault.history.empty());
  EXPECT_EQ(reported_elapsed_seconds(*state, std::chrono::steady_clock::now()), 0.0);
}

TEST(JobState, CancelFlagIsSharedBothWays) {
  const SharedJobState state = create_job_state();
  const CancelFlag handle = cancel_flag_handle(*state);
  // Joining before the load orders the other thread's store ahead of it.
  std::thread([handle] { handle->store(true); }).join();
  EXPECT_TRUE(state->cancel_flag->load());
  state->cancel_flag->store(false);
  EXPECT_FALSE(handle->load());
  EXPECT_EQ(handle.get(), cancel_flag_handle(*state).get());
}

TEST(JobState, ElapsedFollowsTheRunningFlag) {
  const SharedJobState state = create_job_state();
  const auto start = std::chrono::steady_clock::now();
  std::lock_guard guard(state->lock);
  state->elapsed_seconds = 12.5;
  state->is_running = true;
  EXPECT_EQ(reported_elapsed_seconds(*state, start), 0.0);  // running, no start time yet
  state->start_time = start;
  // 1500 ms after the start gives 1.5, not the stored 12.5.
  EXPECT_DOUBLE_EQ(reported_elapsed_seconds(*state, start + std::chrono::milliseconds(1500)), 1.5);
  state->is_running = false;
  // Once stopped, the hour since the start is ignored.
  EXPECT_EQ(reported_elapsed_seconds(*state, start + std::chrono::hours(1)), 12.5);
}

}  // namespace
}  // namespace vorn
