// The launcher's layout in the real engine, checked where a glance cannot:
// in every view, with the drawer closed and open, with and without a
// message, at the window's default and minimum sizes, light and dark,
// nothing the user reads or uses is covered by another element or cut off
// sideways, and Tab moves through the controls in reading order.
#include "files.h"
#include "keyboard.h"
#include "tour.h"

namespace screen_test {
namespace {

using webview::gtk::testing::native_view;
using webview::gtk::testing::press_key;
using webview::gtk::testing::run_until;

constexpr std::string_view kMessage =
    "Serveur injoignable : ZEVA Notara affiche la dernière copie de vos séances. Vos notes "
    "partiront à son retour.";

std::vector<TourCase> layout_cases() {
  std::vector<TourCase> cases;
  for (const TourCase& c : all_cases()) {
    if (c.view != View::drawer) cases.push_back(c);  // the drawer is a dimension here
  }
  return cases;
}

class Layout : public TourTest {
 protected:
  void SetUp() override {
    TourTest::SetUp();
    if (GetParam().view == View::first_personal) {
      // A personal account server that does not answer, so that its
      // diagnostic list fills and the message line speaks.
      unreachable_.emplace();
      open_server_ = unreachable_->base_url();
    }
  }

  // Brings in the parts that only appear after a try: finished diagnostic
  // lists.
  void fill_view() {
    switch (GetParam().view) {
      case View::first:
        type("[data-first-address]", "pas une adresse");
        submit("[data-first-form]");
        ASSERT_TRUE(
            wait_for("document.querySelector('[data-first-diag]').dataset.diagState === 'done'"));
        break;
      case View::first_personal:
        click("[data-open-account-go]");
        ASSERT_TRUE(
            wait_for("document.querySelector('[data-open-diag]').dataset.diagState === 'done' && "
                     "document.querySelector('[data-result]').textContent !== ''"));
        message_ = text("[data-result]");  // the page's own
        break;
      default:
        break;
    }
  }

  void settle() {
    ASSERT_TRUE(
        wait_for("document.getAnimations().every((a) => a.playState !== 'running' || "
                 "a.effect.getTiming().iterations === Infinity)"));
  }

  void set_drawer(bool open) {
    if (open) {
      js("window.showServerSettings(), true");
      ASSERT_TRUE(wait_for("window.__zevaScreen.snapshot().drawerOpen"));
      if (!probed_) {
        // The drawer's own diagnostic list, finished.
        type("[data-server]", "pas une adresse");
        click("[data-probe]");
        ASSERT_TRUE(wait_for("document.querySelector('[data-diag]').dataset.diagState === 'done'"));
        probed_ = true;
      }
    } else {
      click("#server-settings [data-drawer-close]");
      ASSERT_TRUE(
          wait_for("!window.__zevaScreen.snapshot().drawerOpen && "
                   "document.querySelector('.backdrop').hidden && "
                   "getComputedStyle(document.querySelector('#server-settings'))"
                   ".visibility === 'hidden'"));
    }
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  // As the page's message function writes the line.
  void set_message(bool with) {
    const std::string value = with ? js_string(message_) : "''";
    js("document.querySelector('[data-result]').textContent = " + value + ", true");
  }

  void check(const std::string& where) {
    SCOPED_TRACE(where);
    const json problems = js("__zevaLayout.check()");
    EXPECT_EQ(problems, json::array()) << where;
    check_focus_order(where);
  }

  void check_focus_order(const std::string& where) {
    const bool drawer = snapshot()["drawerOpen"] == true;
    gtk_widget_grab_focus(GTK_WIDGET(native_view(local())));
    js("__zevaLayout.reset(), true");
    if (drawer) {
      // The drawer keeps the focus inside; its first control starts the round.
      js("document.querySelector('#server-settings [data-drawer-close]').focus(), "
         "__zevaLayout.record(), true");
    } else {
      js("document.activeElement && document.activeElement.blur(), true");
    }
    bool round = false;
    for (int presses = 1; presses <= 80 && !round; ++presses) {
      ASSERT_TRUE(press_key(local(), GDK_KEY_Tab));
      ASSERT_TRUE(wait_for("window.__tabs === " + std::to_string(++tabs_)));
      // The engine brings a focused field into view a moment after the key.
      json focused;
      run_until(
          [&] {
            focused = js("__zevaLayout.focused()");
            return focused["problem"].is_null();
          },
          5s);
      if (!focused["problem"].is_null()) ADD_FAILURE() << where << ": " << focused["problem"];
      round = js("__zevaLayout.record()") == true;
    }
    EXPECT_TRUE(round) << where << ": Tab never came back to the first control";
    EXPECT_EQ(js("__zevaLayout.order()"), json::array()) << where;
  }

  std::optional<test_https::RefusedPort> unreachable_;
  std::string message_{kMessage};
  bool probed_ = false;
  int tabs_ = 0;
};

TEST_P(Layout, NothingCoveredNothingCutOffFocusInReadingOrder) {
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_NO_FATAL_FAILURE(fill_view());
  const std::string expected_view = view();
  js(test_temp::read_file(LAYOUT_CHECK_JS));
  js("window.__tabs = 0; document.addEventListener('keydown', (e) => { "
     "if (e.key === 'Tab') ++window.__tabs; }, true); true");

  for (const auto& [width, height] : {std::pair{980, 680}, std::pair{420, 560}}) {
    ASSERT_NO_FATAL_FAILURE(resize_viewport(width, height));
    for (const bool drawer : {false, true}) {
      ASSERT_NO_FATAL_FAILURE(set_drawer(drawer));
      for (const bool message : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(set_message(message));
        check(std::to_string(width) + "×" + std::to_string(height) +
              (drawer ? ", drawer open" : ", drawer closed") +
              (message ? ", with a message" : ", without a message"));
      }
    }
    ASSERT_EQ(view(), expected_view) << "the view changed while checking";
  }
}

INSTANTIATE_TEST_SUITE_P(LocalScreen, Layout, ::testing::ValuesIn(layout_cases()), case_name);

}  // namespace
}  // namespace screen_test
