/*
 * A token bucket for requests that pages start on their own: credit refills at one per kInterval
 * up to kBurst, and each admitted request spends one.
 */
#include "shell/pace.h"

#include <algorithm>

namespace shell {

bool Pace::admit(webview::Started started, Clock::time_point now) {
  if (started == webview::Started::by_user) return true;
  if (last_ && now > *last_) {
    const std::chrono::duration<double> elapsed = now - *last_;
    const std::chrono::duration<double> interval = kInterval;
    credit_ = std::min(kBurst, credit_ + elapsed / interval);
  }
  // last_ only moves forward, so a non-increasing now neither refills credit nor rewinds the
  // clock.
  if (!last_ || now > *last_) last_ = now;
  if (credit_ < 1) return false;
  credit_ -= 1;
  return true;
}

}  // namespace shell
