/*
 * Keeps the state behind DialogPace's rules: one open dialog, a one-shot gesture pass, and a quiet
 * period after dismissal that grows only while the page keeps asking.
 */
#include "webview/gtk/dialog_pace.h"

#include <algorithm>

namespace webview::gtk {

void DialogPace::user_input(Clock::time_point now) {
  gesture_ = now;
}

bool DialogPace::admit(Clock::time_point now) {
  if (open_) return false;
  // The gesture must be no later than now and no older than one second. It is used up, and it
  // skips the quiet period but not an open dialog.
  if (gesture_ && now >= *gesture_ && now - *gesture_ <= kGestureLifetime) {
    gesture_.reset();
    return true;
  }
  if (quiet_until_ && now < *quiet_until_) {
    // Asking during the quiet period makes the next dismissal lengthen the pause.
    asked_while_quiet_ = true;
    return false;
  }
  return true;
}

void DialogPace::answered(Answer answer, Clock::time_point now) {
  if (answer == Answer::accepted) {
    dismissals_ = 0;
    quiet_until_.reset();
  } else {
    // Pause is 3 s × 2^(n-1): 3, 6, 12, 24, then capped at 30 s. Limiting n to 16 keeps the shift
    // small.
    dismissals_ = asked_while_quiet_ ? std::min(dismissals_ + 1, 16) : 1;
    const Clock::duration pause =
        std::min<Clock::duration>(kFirstPause * (1 << (dismissals_ - 1)), kLongestPause);
    quiet_until_ = now + pause;
  }
  asked_while_quiet_ = false;
}

}  // namespace webview::gtk
