/*
 * Sets up each of the local screen's six views from seeded state, in light or dark, for the
 * parameterised screenshot and audit tests. all_cases builds the twelve theme and view pairs that
 * gtest runs, named through case_name and printed through PrintTo. show must come first in a test:
 * it saves the view's settings, starts the application with the desktop's dark preference applied,
 * then drives the page and waits until the view is on screen. hold_checks swaps the backend's
 * command router so the splash never ends, resize_viewport sizes the window around the web view,
 * and TearDown puts the GTK preference back to light.
 */
#include "tour.h"

#include <gtk/gtk.h>

namespace screen_test {

using webview::gtk::testing::native_view;
using webview::gtk::testing::native_window;
using webview::gtk::testing::run_until;

namespace {

// Sets the process-wide GTK preference that the page is checked to report as prefers-color-scheme;
// without default settings it does nothing.
void prefer_dark(bool dark) {
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace

std::string name_of(Theme theme) {
  return theme == Theme::dark ? "dark" : "light";
}

std::string name_of(View view) {
  switch (view) {
    case View::splash:
      return "splash";
    case View::first:
      return "first";
    case View::first_personal:
      return "first_personal";
    case View::home:
      return "home";
    case View::home_offline:
      return "home_offline";
    case View::drawer:
      return "drawer";
  }
  // Reached only for a value outside the six enumerators the switch covers.
  return "unknown";
}

// The gtest name of a case, such as home_offline_dark for the offline home view in dark.
std::string case_name(const ::testing::TestParamInfo<TourCase>& info) {
  return name_of(info.param.view) + "_" + name_of(info.param.theme);
}

std::vector<TourCase> all_cases() {
  std::vector<TourCase> cases;
  // Twelve cases: every view in light first, then every view in dark.
  for (const Theme theme : {Theme::light, Theme::dark}) {
    for (const View view : {View::splash, View::first, View::first_personal, View::home,
                            View::home_offline, View::drawer}) {
      cases.push_back({theme, view});
    }
  }
  return cases;
}

// How gtest prints a case in its messages, such as drawer (dark).
void PrintTo(const TourCase& c, std::ostream* out) {
  *out << name_of(c.view) << " (" << name_of(c.theme) << ")";
}

void TourTest::TearDown() {
  ScreenTest::TearDown();
  // The GTK preference outlives the test in this process, so it goes back to light after each
  // case, once the base teardown has run.
  prefer_dark(false);
}

void TourTest::show() {
  const TourCase c = GetParam();
  const std::string address = platform_->address();
  const uint64_t now = unix_now();
  // Seeds the saved settings before the application starts, so each view comes from state it reads
  // at start rather than from forcing the page afterwards.
  switch (c.view) {
    case View::splash:
      save({address, true, {{address, "Siège — production"}}});
      break;
    case View::first:
      // Nothing is saved, so the application starts as on a first launch.
      break;
    case View::first_personal:
      if (open_server_.empty()) open_server_ = address;
      break;
    case View::home:
    case View::drawer:
      save({address,
            false,
            {{address, "Ministère — production", now - 300, 84, now - 3600},
             {"https://recette.institution-exemple.fr/", "Recette", now - 3 * 86400, 230},
             {"https://zeva.annexe-exemple.fr:8443/", "", 0}}});
      break;
    case View::home_offline:
      // A refused port is made the active server, so its status is awaited as down below.
      refused_.emplace();
      save({refused_->base_url(),
            false,
            {{refused_->base_url(), "Préfecture de région", now - 7200, 95, now - 7200}}});
      break;
  }

  // Composited frames reach the X window late (stale, sometimes upside down)
  // under Xvfb; the grabs need the page as the window shows it now. The web
  // process reads this when it starts.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  // The first callback applies the case's colour scheme; the second holds the server checks, and
  // only for the splash.
  start([dark = c.theme == Theme::dark] { prefer_dark(dark); },
        [this, hold = c.view == View::splash] {
          if (hold) hold_checks();
        });
  ASSERT_EQ(js("matchMedia('(prefers-color-scheme: dark)').matches"), c.theme == Theme::dark)
      << "the page should follow the desktop's colour scheme";

  switch (c.view) {
    case View::splash:
      ASSERT_EQ(view(), "splash");
      break;
    case View::first:
      ASSERT_EQ(view(), "first");
      break;
    case View::first_personal:
      ASSERT_TRUE(wait_for("!document.querySelector('[data-mode-tabs]').hidden"));
      break;
    case View::home:
      ASSERT_TRUE(
          wait_for("document.querySelector('[data-status]').dataset.status === 'ok' && "
                   "document.querySelectorAll('[data-pages] button').length === 8"));
      break;
    case View::home_offline:
      ASSERT_TRUE(wait_for("document.querySelector('[data-status]').dataset.status === 'down'"));
      break;
    case View::drawer:
      ASSERT_TRUE(wait_for("document.querySelector('[data-status]').dataset.status === 'ok'"));
      // The trailing true gives the script a value to hand back.
      js("window.showServerSettings(), true");
      ASSERT_TRUE(wait_for("window.__zevaScreen.snapshot().drawerOpen"));
      // A refused address, to show a finished diagnostic list.
      type("[data-server]", "http://intranet.exemple");
      click("[data-probe]");
      ASSERT_TRUE(wait_for("document.querySelector('[data-diag]').dataset.diagState === 'done'"));
      break;
  }
}

void TourTest::hold_checks() {
  // The splash lasts as long as the check of the server: a server slower
  // than any time limit, so that the view stays while it is looked at.
  auto original = std::make_shared<webview::CommandRouter>(backend_->router());
  // The current router is copied into a shared pointer that every new handler keeps alive; each
  // command name is registered again, with check_active replies parked in held_checks_ and never
  // answered, and every other call passed to the copy.
  webview::CommandRouter holding;
  for (const std::string& name : original->names()) {
    const bool held = name == "check_active";
    holding.add({name,
                 {},
                 [this, original, held](const webview::CommandCall& call, webview::ReplyPtr reply) {
                   if (held)
                     held_checks_.push_back(std::move(reply));
                   else
                     original->dispatch(call, std::move(reply));
                 }});
  }
  // From here on every command goes through the holding router.
  backend_->set_command_router(std::move(holding));
}

void TourTest::resize_viewport(int width, int height) {
  GtkWindow* window = native_window(local());
  GtkWidget* web_view = GTK_WIDGET(native_view(local()));
  auto viewport = [&] {
    GtkAllocation a;
    gtk_widget_get_allocation(web_view, &a);
    return std::pair{a.width, a.height};
  };
  // Resizes by the gap between the web view and the target: with the view at 980x680 in a 1000x740
  // window, a target of 420x560 asks for 440x620; up to three tries, each waiting up to 3 s.
  for (int attempt = 0; attempt < 3 && viewport() != std::pair{width, height}; ++attempt) {
    const auto [w, h] = viewport();
    int window_w = 0, window_h = 0;
    gtk_window_get_size(window, &window_w, &window_h);
    gtk_window_resize(window, window_w + width - w, window_h + height - h);
    run_until([&] { return viewport() == std::pair{width, height}; }, 3s);
  }
  ASSERT_EQ(viewport(), (std::pair{width, height}));
  // The widget's allocation can match before the page sees the new size, so the page's own
  // innerWidth and innerHeight are awaited too.
  ASSERT_TRUE(wait_for("innerWidth === " + std::to_string(width) +
                       " && innerHeight === " + std::to_string(height)));
  ASSERT_TRUE(wait_for_rest());
}

}  // namespace screen_test
