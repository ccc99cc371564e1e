/*
 * Paces automatic recovery: a sliding window of recent reloads, and doubling retry waits.
 */
#include "webview/gtk/recovery.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace webview::gtk {

bool RevivalBudget::take(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= limits_.within) recent_.pop_front();
  // A limit of zero or less refuses every reload.
  if (limits_.reloads <= 0 || std::cmp_greater_equal(recent_.size(), limits_.reloads)) return false;
  recent_.push_back(now);
  return true;
}

std::chrono::milliseconds failure_retry_delay(int attempt, double scale) {
  constexpr double kFirst = 15'000;
  constexpr double kLongest = 60'000;
  // Doubling from the first wait, as the launcher's own checks do.
  const double wait = std::min(kFirst * std::exp2(std::clamp(attempt, 0, 8)), kLongest);
  // A non-finite or non-positive scale counts as 1; the wait never drops below 1 ms.
  const double scaled = std::max(wait * (std::isfinite(scale) && scale > 0 ? scale : 1.0), 1.0);
  return std::chrono::milliseconds(std::llround(scaled));
}

}  // namespace webview::gtk
