// How a window's page comes back by itself: the reloads allowed after its
// web process ends, and the delays between the failure page's retries.
#pragma once

#include <chrono>
#include <deque>

#include "webview/types.h"

namespace webview::gtk {

// Counts the automatic reloads of a window against its Revival limits.
class RevivalBudget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RevivalBudget(Revival limits) : limits_(limits) {}

  // Whether the page may be reloaded after an end at `now`; a yes is counted.
  bool take(Clock::time_point now);

 private:
  Revival limits_;
  std::deque<Clock::time_point> recent_;  // the reloads within the limits' time
};

// The wait before retry `attempt` (0 first) of a page that failed to load:
// 15 s, 30 s, then 60 s for every later one, times `scale`.
std::chrono::milliseconds failure_retry_delay(int attempt, double scale = 1.0);

}  // namespace webview::gtk
