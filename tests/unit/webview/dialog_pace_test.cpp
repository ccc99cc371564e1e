#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "webview/gtk/dialog_pace.h"

namespace webview::gtk {
namespace {

using namespace std::chrono_literals;
using Answer = DialogPace::Answer;

struct Step {
  std::chrono::milliseconds at;
  enum { ask, ask_for_application, click, accept, dismiss, release } what;
  bool admitted = false;  // for the asks
};

void play(const std::vector<Step>& steps) {
  DialogPace pace;
  const auto start = DialogPace::Clock::time_point{} + 1h;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.at.count()) + " ms, step " + std::to_string(step.what));
    const auto now = start + step.at;
    switch (step.what) {
      case Step::ask: {
        const bool admitted = pace.admit(now);
        EXPECT_EQ(admitted, step.admitted);
        if (admitted) pace.opened();
        break;
      }
      case Step::ask_for_application: {
        const bool admitted = pace.admit_for_application();
        EXPECT_EQ(admitted, step.admitted);
        if (admitted) pace.opened();
        break;
      }
      case Step::click:
        pace.user_input(now);
        break;
      case Step::accept:
        pace.released();
        pace.answered(Answer::accepted, now);
        break;
      case Step::dismiss:
        pace.released();
        pace.answered(Answer::dismissed, now);
        break;
      case Step::release:
        pace.released();
        break;
    }
  }
}

TEST(DialogPace, OneAtATimeThenAPauseAfterEachDismissalThatGrowsWhileThePageInsists) {
  play({
      {0ms, Step::ask, true},
      {10ms, Step::ask, false},  // one is open
      {500ms, Step::dismiss},
      {600ms, Step::ask, false},
      {3400ms, Step::ask, false},
      {3500ms, Step::ask, true},  // three seconds after the dismissal
      {4000ms, Step::dismiss},    // the page had asked meanwhile: six now
      {9900ms, Step::ask, false},
      {10000ms, Step::ask, true},
      {10000ms, Step::dismiss},  // twelve
      {21000ms, Step::ask, false},
      {22000ms, Step::ask, true},
      {22000ms, Step::dismiss},  // twenty-four
      {40000ms, Step::ask, false},
      {46000ms, Step::ask, true},
      {46000ms, Step::dismiss},  // thirty at most, never more
      {60000ms, Step::ask, false},
      {76000ms, Step::ask, true},
      {76000ms, Step::dismiss},
      {106000ms, Step::ask, true},
      // An accepted dialog starts over: the next dismissal waits three seconds.
      {106000ms, Step::accept},
      {106000ms, Step::ask, true},
      {106000ms, Step::dismiss},
      {109000ms, Step::ask, true},
  });
}

TEST(DialogPace, APageThatWaitsForThePauseIsNotPushedBack) {
  play({
      {0ms, Step::ask, true},
      {0ms, Step::dismiss},
      {3000ms, Step::ask, true},  // asked nothing while it was quiet
      {3000ms, Step::dismiss},
      {6000ms, Step::ask, true},  // three seconds again, not six
  });
}

TEST(DialogPace, TheUsersClickOrKeyLetsOneDialogThroughThePause) {
  play({
      {0ms, Step::ask, true},
      {0ms, Step::dismiss},
      {500ms, Step::click},
      {900ms, Step::ask, true},
      {1000ms, Step::ask, false},  // still one at a time
      {1000ms, Step::dismiss},
      {1100ms, Step::ask, false},  // the click was used up
      {2000ms, Step::click},
      {3100ms, Step::ask, false},  // too long after it
      {3500ms, Step::click},
      {3500ms, Step::ask, true},
  });
}

TEST(DialogPace, TheApplicationsDialogOnlyWaitsForTheOneOpen) {
  play({
      {0ms, Step::ask, true},
      {0ms, Step::dismiss},
      {100ms, Step::ask_for_application, true},  // within the page's pause
      {200ms, Step::ask, false},
      {300ms, Step::ask_for_application, false},
      {400ms, Step::release},  // the user cancels their own print: no pause of its own
      {500ms, Step::ask_for_application, true},
      {600ms, Step::release},
      {3000ms, Step::ask, true},
  });
}

}  // namespace
}  // namespace webview::gtk
