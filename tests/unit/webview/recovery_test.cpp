/*
 * Checks the pacing of reloads and retries: RevivalBudget::take answers, for each end at a given
 * time, whether a reload still fits within a count per sliding window, and failure_retry_delay
 * gives the wait before an attempt, optionally scaled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

#include "webview/gtk/recovery.h"

namespace webview::gtk {
namespace {

using namespace std::chrono_literals;
using Clock = RevivalBudget::Clock;

struct BudgetCase {
  const char* name;
  Revival limits;
  std::vector<std::chrono::milliseconds> ends;  // since the first
  // The expected answer of take for each end, in the same order.
  std::vector<bool> reloaded;
};

class Budget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, ReloadsWithinItsLimitsOnly) {
  const BudgetCase& c = GetParam();
  RevivalBudget budget(c.limits);
  // A default time point plus offsets keeps the test off the real clock.
  const Clock::time_point start{};
  std::vector<bool> reloaded;
  for (const auto at : c.ends) reloaded.push_back(budget.take(start + at));
  EXPECT_EQ(reloaded, c.reloaded);
}

// In ThreeInAMinute, ends at 0, 1 and 2 s fill the budget; 60 s is allowed once the end at 0 s has
// left the window, 61 and 62 s likewise, so 63 s finds three again and is refused.
INSTANTIATE_TEST_SUITE_P(Ends, Budget,
                         ::testing::Values(
                             // A platform page: once in 30 s; a refused end does not count.
                             BudgetCase{"OnceInThirtySeconds",
                                        {1, 30s},
                                        {0s, 1s, 29'999ms, 30s, 31s, 75s},
                                        {true, false, false, true, false, true}},
                             // The launcher: three within a minute, the fourth gets the page.
                             BudgetCase{"ThreeInAMinute",
                                        {3, 60s},
                                        {0s, 1s, 2s, 3s, 59s, 60s, 61s, 62s, 63s},
                                        {true, true, true, false, false, true, true, true, false}},
                             BudgetCase{"NoReloadAtAll", {0, 30s}, {0s, 100s}, {false, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailureRetry, WaitsLikeTheLaunchersChecksThenEveryMinute) {
  std::vector<std::chrono::milliseconds> waits;
  for (int attempt = 0; attempt < 6; ++attempt) waits.push_back(failure_retry_delay(attempt));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{15s, 30s, 60s, 60s, 60s, 60s}));
  EXPECT_EQ(failure_retry_delay(1'000'000), 60s);
}

// A zero, negative or NaN scale falls back to the unscaled wait; a positive one multiplies it, 15
// s times 0.01 giving 150 ms, and the result is never below 1 ms.
TEST(FailureRetry, AScaleShortensEveryWaitAndABadOneIsIgnored) {
  EXPECT_EQ(failure_retry_delay(0, 0.01), 150ms);
  EXPECT_EQ(failure_retry_delay(5, 0.01), 600ms);
  EXPECT_EQ(failure_retry_delay(0, 0.0), 15s);
  EXPECT_EQ(failure_retry_delay(0, -2.0), 15s);
  EXPECT_EQ(failure_retry_delay(0, std::numeric_limits<double>::quiet_NaN()), 15s);
  EXPECT_GE(failure_retry_delay(0, 1e-12), 1ms);  // never a busy loop
}

}  // namespace
}  // namespace webview::gtk
