// When a page may put one of the engine's dialogs over its window (print,
// alert, confirm, prompt, sign-in, file or colour chooser): one at a time,
// and once the user has dismissed one, none for a while unless the user's
// own click or key on the page asks for it. Each dismissal the page answers
// by asking again doubles the wait, up to half a minute; an accepted dialog
// starts over. What the application's menu opens only waits for the dialog
// already open.
#pragma once

#include <chrono>
#include <optional>

namespace webview::gtk {

class DialogPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFirstPause = std::chrono::seconds(3);
  static constexpr Clock::duration kLongestPause = std::chrono::seconds(30);
  // A click or key lets one dialog through for this long, as a browser's
  // transient activation does.
  static constexpr Clock::duration kGestureLifetime = std::chrono::seconds(1);

  enum class Answer { accepted, dismissed };

  // The user pressed a key or a mouse button on the page.
  void user_input(Clock::time_point now);
  // Whether the page's dialog may open now (a click or key it follows is
  // used up). The caller then shows it and reports opened(), or lets the
  // engine show one of its own and reports only its answer.
  bool admit(Clock::time_point now);
  // Whether the application's own dialog may open: none is open.
  bool admit_for_application() const { return !open_; }
  void opened() { open_ = true; }
  // The dialog open is gone (answered, withdrawn, or the application's).
  void released() { open_ = false; }
  // The user answered a dialog of the page's (one of the engine's own too).
  void answered(Answer answer, Clock::time_point now);

  bool open() const { return open_; }

 private:
  bool open_ = false;
  std::optional<Clock::time_point> gesture_;
  std::optional<Clock::time_point> quiet_until_;
  // Dismissals in a row, each followed by the page asking again.
  int dismissals_ = 0;
  bool asked_while_quiet_ = false;
};

}  // namespace webview::gtk
