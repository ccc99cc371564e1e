/*
 * Tests how the shell opens, reuses and closes the single "main" platform window. compose_page_url
 * resolves a route against the active server into a URL and origin, rejecting routes that could
 * leave the server or reach a reserved route. open_platform and open_platform_at then either
 * create "main" (with saved size, zoom and an app marker in the query) or reuse it when it shows
 * the same server, refuse it when it shows another, and take it over when it shows no server page.
 * Closing "main" stores its logical size and brings back the launcher window labelled "settings".
 */
#include <gtest/gtest.h>

#include <fstream>

#include "settings/address.h"
#include "shell/platform.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

// ---- Page URLs ----

struct ComposeCase {
  // Row fields: active is the configured server address, route the requested path, and result is
  // either the expected href or, when ok is false, the expected error text.
  std::string name;
  std::string active;
  std::string route;
  std::string result;  // the page URL, or the error text
  bool ok = true;
};

class ComposePageUrl : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposePageUrl, ResolvesTheRouteOnTheActiveServer) {
  const ComposeCase& c = GetParam();
  settings::Settings s;
  s.active = c.active;
  // The result is an expected-like value: an error string on failure, or a target holding url and
  // origin on success.
  const auto target = compose_page_url(s, c.route);
  if (!c.ok) {
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error(), c.result);
    return;
  }
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->url.href(), c.result);
  // The target's origin must match its own URL and the active server. Any path in the server
  // address is dropped, as the ServerPathDropped row shows.
  EXPECT_TRUE(target->origin == target->url.origin());
  EXPECT_TRUE(target->origin == origin_of(c.active));
}

// A route must be an absolute path. Scheme-relative, backslash and tab spellings are rejected
// because they would resolve to another host. Dot segments, including %2e%2e, are resolved before
// the reserved-route check, so they cannot sneak in the install or settings route, while harmless
// ones resolve normally.
INSTANTIATE_TEST_SUITE_P(
    Routes, ComposePageUrl,
    ::testing::Values(
        ComposeCase{"Home", kServer, "/notara/", "https://notes.example.org/notara/"},
        ComposeCase{"WithQuery", kServer, "/notara/?ecouter=1",
                    "https://notes.example.org/notara/?ecouter=1"},
        ComposeCase{"ServerPort", "https://notes.example.org:8443/", "/agenda/",
                    "https://notes.example.org:8443/agenda/"},
        ComposeCase{"ServerPathDropped", "https://notes.example.org/base/x", "/notara/",
                    "https://notes.example.org/notara/"},
        ComposeCase{"NoServer", "", "/notara/", "Aucun serveur n’est encore configuré.", false},
        ComposeCase{"EmptyRoute", kServer, "", "Page invalide.", false},
        ComposeCase{"RelativeRoute", kServer, "notara/", "Page invalide.", false},
        ComposeCase{"SchemeRelativeRoute", kServer, "//evil.example/notara/", "Page invalide.",
                    false},
        // Backslash and stripped tabs turn these into "//host" for https URLs.
        ComposeCase{"BackslashToOtherHost", kServer, "/\\evil.example/notara/", "Page invalide.",
                    false},
        ComposeCase{"TabToOtherHost", kServer, "/\t/evil.example/notara/", "Page invalide.", false},
        // The reserved routes answer pages only, whatever the spelling.
        ComposeCase{"InstallRoute", kServer, "/__zeva_update__/install", "Page invalide.", false},
        ComposeCase{"DotsToInstallRoute", kServer, "/notara/%2e%2e/__zeva_update__/install?x#y",
                    "Page invalide.", false},
        ComposeCase{"DotsToSettingsRoute", kServer, "/agenda/../__zeva_desktop_server_settings__",
                    "Page invalide.", false},
        ComposeCase{"DotsResolved", kServer, "/notara/x/../suivi/",
                    "https://notes.example.org/notara/suivi/"}),
    [](const auto& info) { return info.param.name; });

// When the active address fails settings::normalize_address, its error text is passed through
// unchanged instead of a generic message.
TEST(ComposePageUrlAddress, RejectedAddressGivesItsOwnMessage) {
  settings::Settings s;
  s.active = "ftp://notes.example.org/";
  const auto expected = settings::normalize_address(s.active);
  ASSERT_FALSE(expected);
  const auto target = compose_page_url(s, "/notara/");
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error(), expected.error());
}

// ---- open_platform / open_platform_at ----

class OpenPlatform : public ShellTest {
 protected:
  // Every test starts with a "settings" window, the launcher that opening hides and closing shows
  // again.
  OpenPlatform() {
    webview::WindowSpec local;
    local.label = "settings";
    app.create_window(local);
  }
  fake::FakeWindow& local() { return *app.fake_window("settings"); }
  fake::FakeWindow* main() { return app.fake_window("main"); }
  // Counts every creation of "main" across the test, so reuse can be told apart from re-creation.
  int mains_created() { return std::ranges::count(app.created_labels, std::string("main")); }
};

// No target opens "/notara/". A named target must match a table key exactly, since "Agenda" fails,
// and a failure creates no window.
TEST_F(OpenPlatform, TargetNamesAPageOfTheTable) {
  struct {
    std::optional<std::string> target;
    std::string url;
  } rows[] = {
      {std::nullopt, "https://notes.example.org/notara/?zeva_app=notara"},
      {"agenda", "https://notes.example.org/agenda/?zeva_app=notara"},
  };
  for (const auto& row : rows) {
    // Closing and destroying "main" after each row makes the next row create it afresh rather than
    // reuse it.
    ASSERT_TRUE(open_platform(context, row.target));
    EXPECT_EQ(main()->spec.url, row.url);
    main()->close();
    app.destroy("main");
  }
  const auto wrong_case = open_platform(context, "Agenda");
  ASSERT_FALSE(wrong_case);
  EXPECT_EQ(wrong_case.error(), "Destination inconnue.");
  EXPECT_EQ(main(), nullptr);
}

// A new "main" gets the saved size, maximised flag and zoom, with a fixed minimum of 860x640. The
// marker is appended after the route's own query with "&", and the launcher is hidden.
TEST_F(OpenPlatform, CreatesMainWithTheSavedWindowState) {
  auto s = current();
  s.window = {.width = 1280, .height = 800, .maximized = true, .zoom = 1.25};
  set_settings(s);

  ASSERT_TRUE(open_platform_at(context, "/notara/?ecouter=1"));

  ASSERT_NE(main(), nullptr);
  const webview::WindowSpec& spec = main()->spec;
  EXPECT_EQ(spec.label, "main");
  EXPECT_EQ(spec.title, "ZEVA Notara");
  EXPECT_EQ(spec.url, "https://notes.example.org/notara/?ecouter=1&zeva_app=notara");
  EXPECT_EQ(spec.inner, (webview::Size{1280, 800}));
  EXPECT_EQ(spec.min_inner, (webview::Size{860, 640}));
  EXPECT_TRUE(spec.maximized);
  EXPECT_FALSE(spec.command_bridge);
  EXPECT_TRUE(spec.page.has_value());
  EXPECT_DOUBLE_EQ(main()->view.zoom(), 1.25);
  EXPECT_TRUE(main()->close_handler);
  EXPECT_FALSE(local().visible);
}

// An empty query ("?") gets the marker without a leading "&", and the fragment stays last.
TEST_F(OpenPlatform, AppMarkerGoesBeforeTheFragment) {
  ASSERT_TRUE(open_platform_at(context, "/notara/?#top"));
  EXPECT_EQ(main()->spec.url, "https://notes.example.org/notara/?zeva_app=notara#top");
}

// The server inserted at the front takes index 0, so the active server sits at index 1. Only its
// entry is stamped, and the stamp is both saved to disk and kept in memory.
TEST_F(OpenPlatform, CreationStampsLastOpenedAndSaves) {
  auto s = current();
  s.servers.insert(s.servers.begin(), {.url = "https://other.example.org/", .label = "other"});
  set_settings(s);
  const uint64_t before = settings::unix_now();

  ASSERT_TRUE(open_platform_at(context, "/notara/"));

  const auto saved = settings::load_settings(state.config_dir);
  ASSERT_EQ(saved.servers.size(), 2u);
  EXPECT_EQ(saved.servers[0].last_opened, 0u);
  EXPECT_GE(saved.servers[1].last_opened, before);
  EXPECT_EQ(current().servers[1].last_opened, saved.servers[1].last_opened);
}

TEST_F(OpenPlatform, UnwritableSettingsDoNotStopTheOpening) {
  // Turning the config path into a file makes saving fail, yet opening must still succeed and hide
  // the launcher.
  state.config_dir /= "missing/deeper";
  std::filesystem::create_directories(state.config_dir.parent_path());
  std::ofstream(state.config_dir) << "a file where the folder should be";

  ASSERT_TRUE(open_platform_at(context, "/notara/"));
  EXPECT_NE(main(), nullptr);
  EXPECT_FALSE(local().visible);
}

// A failed creation returns the fake's error text as is, leaves the launcher visible and stamps
// nothing.
TEST_F(OpenPlatform, FailedCreationIsTheResultAndChangesNothing) {
  app.fail_create = "Fenêtre impossible à créer";

  const auto result = open_platform_at(context, "/notara/");

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Fenêtre impossible à créer");
  EXPECT_TRUE(local().visible);
  EXPECT_EQ(current().servers[0].last_opened, 0u);
}

TEST_F(OpenPlatform, ZoomFailureIsIgnored) {
  app.fail_zoom_on_create = true;
  EXPECT_TRUE(open_platform_at(context, "/notara/"));
  EXPECT_NE(main(), nullptr);
  EXPECT_FALSE(local().visible);
}

// Reusing loads the route without the marker, then unminimises, shows and focuses in that order,
// and does not stamp again.
TEST_F(OpenPlatform, ReusesMainOnTheSameServer) {
  ASSERT_TRUE(open_platform_at(context, "/notara/"));
  main()->minimized = true;
  main()->focused = false;
  main()->calls.clear();
  const auto stamped = current().servers[0].last_opened;

  ASSERT_TRUE(open_platform_at(context, "/notara/?ecouter=1"));

  EXPECT_EQ(mains_created(), 1);
  EXPECT_EQ(main()->view.loads,
            std::vector<std::string>{"https://notes.example.org/notara/?ecouter=1"});
  EXPECT_EQ(main()->calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_FALSE(main()->minimized);
  EXPECT_TRUE(main()->focused);
  EXPECT_EQ(current().servers[0].last_opened, stamped);
}

// Same origin, even with 443 written out, is reused. Another host, port or scheme is refused
// without loading, and the shown URL is left alone. URLs that are no server page are taken over
// and get the marker again.
TEST_F(OpenPlatform, RefusesMainShowingAnotherServer) {
  const std::string refusal =
      "La plateforme d’un autre serveur est ouverte. Fermez-la après avoir enregistré votre "
      "travail, puis réessayez.";
  enum class Outcome { reused, refused, taken_over };
  struct {
    std::string shown;
    Outcome outcome;
  } rows[] = {
      {"https://notes.example.org:443/cloud/x?y#z", Outcome::reused},
      {"https://other.example.org/notara/", Outcome::refused},
      {"https://notes.example.org:8443/notara/", Outcome::refused},
      {"http://notes.example.org/notara/", Outcome::refused},
      // No page of any server: a first load refused, failed or left.
      {"about:blank", Outcome::taken_over},
      {"", Outcome::taken_over},
      {"data:text/html,<p>erreur</p>", Outcome::taken_over},
      {"file:///etc/hostname", Outcome::taken_over},
      {"not a url", Outcome::taken_over},
  };
  ASSERT_TRUE(open_platform_at(context, "/notara/"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    // Each row only changes what the fake view reports as its current URL.
    main()->view.url = row.shown;
    main()->view.loads.clear();
    const auto result = open_platform_at(context, "/agenda/");
    switch (row.outcome) {
      case Outcome::reused:
        EXPECT_TRUE(result);
        EXPECT_EQ(main()->view.loads,
                  std::vector<std::string>{"https://notes.example.org/agenda/"});
        break;
      case Outcome::taken_over:
        // The page never learnt it runs in the application: the marker again.
        EXPECT_TRUE(result);
        EXPECT_EQ(main()->view.loads,
                  std::vector<std::string>{"https://notes.example.org/agenda/?zeva_app=notara"});
        break;
      case Outcome::refused:
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), refusal);
        EXPECT_TRUE(main()->view.loads.empty());
        EXPECT_EQ(main()->view.url, row.shown);
        break;
    }
  }
  // Across all rows "main" is created once, by the first open.
  EXPECT_EQ(mains_created(), 1);
}

// A "main" built for one server and left showing nothing serves the server
// active now: its handlers follow.
TEST_F(OpenPlatform, AMainShowingNoServerIsTakenOverByTheActiveServer) {
  // Taking over a "main" that shows nothing rebinds its navigation handler to the newly active
  // server, as the two checks below show.
  ASSERT_TRUE(open_platform_at(context, "/notara/"));
  main()->view.url = "";
  set_settings(one_server("https://other.example.org/"));

  ASSERT_TRUE(open_platform_at(context, "/agenda/"));

  EXPECT_EQ(main()->view.loads,
            std::vector<std::string>{"https://other.example.org/agenda/?zeva_app=notara"});
  const auto& navigation = main()->spec.navigation;
  EXPECT_TRUE(navigation(*url::Url::parse("https://other.example.org/agenda/"),
                         webview::Frame::main, webview::Started::by_user));
  EXPECT_FALSE(navigation(*url::Url::parse("https://notes.example.org/agenda/"),
                          webview::Frame::main, webview::Started::by_user));
  EXPECT_EQ(mains_created(), 1);
}

// Reuse compares against the active server at call time, so switching servers while "main" shows
// the old one gets the refusal.
TEST_F(OpenPlatform, ActiveServerChangedWhileMainIsOpen) {
  ASSERT_TRUE(open_platform_at(context, "/notara/"));
  set_settings(one_server("https://other.example.org/"));
  const auto result = open_platform_at(context, "/notara/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "La plateforme d’un autre serveur est ouverte. Fermez-la après avoir enregistré "
            "votre travail, puis réessayez.");
}

// Reuse errors come back as the result. An unreadable current URL (reset to no value) fails, as do
// a failed load and a failed show, while a failing unminimise is ignored.
TEST_F(OpenPlatform, ReuseFailuresAreTheResult) {
  ASSERT_TRUE(open_platform_at(context, "/notara/"));

  main()->view.url.reset();  // current URL unreadable
  auto result = open_platform_at(context, "/notara/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "URL illisible");

  main()->view.url = "https://notes.example.org/notara/";
  main()->view.fail_load = true;
  result = open_platform_at(context, "/notara/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "chargement impossible");

  main()->view.fail_load = false;
  main()->fail_ops = true;  // unminimize is ignored; show is the result
  result = open_platform_at(context, "/notara/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "show impossible");
}

// With empty settings nothing is created; the only label is the launcher from the fixture.
TEST_F(OpenPlatform, NoActiveServer) {
  set_settings({});
  const auto result = open_platform_at(context, "/notara/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Aucun serveur n’est encore configuré.");
  EXPECT_TRUE(app.created_labels.size() == 1);
}

// ---- on_platform_close ----

class PlatformClose : public OpenPlatform {
 protected:
  // Saves a normal size of 1000x700, opens "main", then clears the launcher's scripts and calls so
  // checks only see what closing does.
  void SetUp() override {
    auto s = current();
    s.window.width = 1000;
    s.window.height = 700;
    set_settings(s);
    ASSERT_TRUE(open_platform_at(context, "/notara/"));
    local().view.scripts.clear();
    local().calls.clear();
  }
};

TEST_F(PlatformClose, StoresTheLogicalSizeAndBringsTheLocalWindowBack) {
  // Physical 2880x1840 at scale 2.0 gives the stored logical size 1440x920, in memory and on disk.
  main()->physical = {2880, 1840};
  main()->scale = 2.0;

  main()->close();

  EXPECT_TRUE(main() == nullptr);  // the close went ahead
  const settings::WindowState expected{
      .width = 1440, .height = 920, .maximized = false, .zoom = 1.0};
  EXPECT_EQ(current().window, expected);
  EXPECT_EQ(settings::load_settings(state.config_dir).window, expected);
  EXPECT_TRUE(local().visible);
  EXPECT_EQ(local().calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_EQ(local().view.scripts,
            std::vector<std::string>{"window.refreshDesktopState&&window.refreshDesktopState()"});
}

// When maximised, the physical size is ignored and the saved 1000x700 is kept, with maximised
// stored as true.
TEST_F(PlatformClose, MaximisedKeepsTheNormalSize) {
  main()->maximized = true;
  main()->physical = {3840, 2160};
  EXPECT_TRUE(on_platform_close(context, *main()));
  const settings::WindowState expected{
      .width = 1000, .height = 700, .maximized = true, .zoom = 1.0};
  EXPECT_EQ(current().window, expected);
}

// With reads failing, maximised reads as false and no size is read, so the saved width and height
// stay.
TEST_F(PlatformClose, UnreadableValues) {
  main()->maximized = true;
  main()->fail_reads = true;  // not maximised, no size, scale 1.0
  EXPECT_TRUE(on_platform_close(context, *main()));
  EXPECT_FALSE(current().window.maximized);
  EXPECT_EQ(current().window.width, 1000);
  EXPECT_EQ(current().window.height, 700);
}

// Even when the settings lock cannot be taken, the close proceeds and the launcher is shown with
// its refresh script.
TEST_F(PlatformClose, BrokenLockStillClosesAndShowsTheLocalWindow) {
  break_settings_lock();
  local().visible = false;
  main()->close();
  EXPECT_TRUE(main() == nullptr);
  EXPECT_TRUE(local().visible);
  EXPECT_EQ(local().view.scripts.size(), 1u);
}

// ---- show_launcher_window ----

TEST_F(OpenPlatform, ShowLocalWindowCallsTheRightPageFunction) {
  // true opens the server-settings drawer, false only refreshes the launcher's state; both
  // unminimise, show and focus first.
  const std::pair<bool, std::string> rows[] = {
      {true, "window.showServerSettings&&window.showServerSettings()"},
      {false, "window.refreshDesktopState&&window.refreshDesktopState()"},
  };
  for (const auto& [drawer, script] : rows) {
    local().visible = false;
    local().minimized = true;
    local().calls.clear();
    local().view.scripts.clear();
    show_launcher_window(context, drawer);
    EXPECT_EQ(local().calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
    EXPECT_TRUE(local().visible);
    EXPECT_FALSE(local().minimized);
    EXPECT_EQ(local().view.scripts, std::vector<std::string>{script});
  }
}

// Failing window operations still leave the script run. Once the launcher is destroyed, the call
// does nothing and creates no window.
TEST_F(OpenPlatform, ShowLocalWindowIgnoresFailuresAndAbsence) {
  local().fail_ops = true;
  show_launcher_window(context, true);
  EXPECT_EQ(local().view.scripts.size(), 1u);

  local().close();
  app.destroy("settings");
  show_launcher_window(context, true);  // nothing to show, nothing created
  EXPECT_EQ(app.window("settings"), nullptr);
}

}  // namespace
}  // namespace shell::testing
