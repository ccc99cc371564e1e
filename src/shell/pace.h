// How often the pages of a window, and of the popups opened from it, may
// leave it on their own: hand-offs to the system and new windows that no
// click or key of the user started. What the user starts always goes through.
#pragma once

#include <chrono>
#include <optional>

#include "webview/types.h"

namespace shell {

class Pace {
 public:
  using Clock = std::chrono::steady_clock;
  // A couple at once, then one a second; the rest is dropped.
  static constexpr double kBurst = 2;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);

  // Whether a request may go ahead now; an admitted one uses its share.
  bool admit(webview::Started started, Clock::time_point now = Clock::now());

 private:
  double credit_ = kBurst;
  std::optional<Clock::time_point> last_;
};

}  // namespace shell
