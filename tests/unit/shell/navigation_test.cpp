/*
 * Tests the shell's navigation rules for page windows. on_platform_navigation returns whether the
 * engine may go on and queues side effects: handing the URL to xdg-open, running a script in the
 * "settings" window, or starting an install. Each row of the parameterised table checks the
 * returned flag and then, after app.drain() runs the queued work, exactly one effect or none.
 * is_platform_path is checked with literal paths. is_platform_page and open_external are checked
 * row by row, each row traced by its URL.
 */
#include <gtest/gtest.h>

#include "shell/navigation.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

// ---- on_platform_navigation ----

enum class Effect { none, opener, drawer, install };

// One table row: name becomes the test's name, allowed is the expected return value, and effect
// defaults to none, meaning a refusal with no process, script or install at all (as for file:,
// javascript: or about:srcdoc).
struct NavigationCase {
  std::string name;
  std::string url;
  bool allowed;
  Effect effect = Effect::none;
};

// The "settings" window must exist before each row, since the test dereferences it without a null
// check and the drawer effect runs its script there.
class Navigation : public ShellTest, public ::testing::WithParamInterface<NavigationCase> {
 protected:
  Navigation() {
    webview::WindowSpec local;
    local.label = "settings";
    app.create_window(local);
  }
};

TEST_P(Navigation, DecidesByOriginPathAndScheme) {
  const NavigationCase& c = GetParam();
  const url::Url target = parse(c.url);
  auto& local = *app.fake_window("settings");

  // The decision is always taken against kServer's origin. Effects are only compared after
  // drain(), because they are deferred, as the test below shows.
  EXPECT_EQ(on_platform_navigation(context, origin_of(kServer), target), c.allowed);
  app.drain();

  // An opener effect expects exactly one process, argv {"xdg-open", href}, where href is the
  // parsed URL's serialised form rather than the row's raw text.
  const auto opened = c.effect == Effect::opener
                          ? std::vector<std::vector<std::string>>{{"xdg-open", target.href()}}
                          : std::vector<std::vector<std::string>>{};
  EXPECT_EQ(app.processes, opened);
  // The drawer script is guarded with && so it does nothing if the page has no such function.
  const auto drawer = c.effect == Effect::drawer
                          ? std::vector<std::string>{"window.showServerSettings&&"
                                                     "window.showServerSettings()"}
                          : std::vector<std::string>{};
  EXPECT_EQ(local.view.scripts, drawer);
  // An install row must add exactly one entry to the fixture's installs, and every other row none.
  EXPECT_EQ(installs.size(), c.effect == Effect::install ? 1u : 0u);
}

// Expected outcomes by rule. The settings route only matches the exact path on the window's own
// server: query and fragment are ignored, but a trailing slash or another host makes it an
// ordinary external URL. The install route only counts on its own server. Platform paths are
// allowed even with port 443 written out. Prefixes are case-sensitive and need their trailing
// slash. about:blank passes only without a fragment. Other http(s), mailto and tel URLs go to the
// opener, and all remaining schemes are refused silently.
INSTANTIATE_TEST_SUITE_P(
    Rows, Navigation,
    ::testing::Values(
        // 1: the settings route on the window's own server
        NavigationCase{"SettingsRoute",
                       "https://notes.example.org/__zeva_desktop_server_settings__", false,
                       Effect::drawer},
        NavigationCase{"SettingsRouteWithQueryAndFragment",
                       "https://notes.example.org/__zeva_desktop_server_settings__?from=menu#x",
                       false, Effect::drawer},
        NavigationCase{"SettingsRouteTrailingSlashIsOrdinary",
                       "https://notes.example.org/__zeva_desktop_server_settings__/", false,
                       Effect::opener},
        NavigationCase{"SettingsRouteOtherHost",
                       "https://other.example.org/__zeva_desktop_server_settings__", false,
                       Effect::opener},
        // 2: the install route
        NavigationCase{"InstallRoute", "https://notes.example.org/__zeva_update__/install", false,
                       Effect::install},
        NavigationCase{"InstallRouteOtherServer",
                       "https://other.example.org/__zeva_update__/install", false, Effect::opener},
        // 3: platform pages
        NavigationCase{"FirstLoad", "https://notes.example.org/notara/?zeva_app=notara", true},
        NavigationCase{"Root", "https://notes.example.org/", true},
        NavigationCase{"DefaultPortWritten", "https://notes.example.org:443/agenda/", true},
        NavigationCase{"DeepPlatformPath", "https://notes.example.org/bureau/app/docx/?id=4", true},
        // 4: other paths of the server
        NavigationCase{"OtherPath", "https://notes.example.org/dashboard/", false, Effect::opener},
        NavigationCase{"PrefixCaseDiffers", "https://notes.example.org/Notara/", false,
                       Effect::opener},
        NavigationCase{"PrefixWithoutSlash", "https://notes.example.org/notara", false,
                       Effect::opener},
        NavigationCase{"BlobOfTheServer",
                       "blob:https://notes.example.org/5d1c41f0-8a4c-4d3f-9d4e-1c2b3a4d5e6f",
                       false},
        // 5-7: about and data
        NavigationCase{"AboutBlank", "about:blank", true},
        NavigationCase{"AboutBlankWithFragment", "about:blank#x", false},
        NavigationCase{"AboutSrcdoc", "about:srcdoc", false},
        NavigationCase{"Data", "data:text/html,<p>hi</p>", false},
        // 8: anything else
        NavigationCase{"OtherScheme", "http://notes.example.org/notara/", false, Effect::opener},
        NavigationCase{"OtherPort", "https://notes.example.org:8443/notara/", false,
                       Effect::opener},
        NavigationCase{"OtherHost", "https://www.example.com/page", false, Effect::opener},
        NavigationCase{"Mailto", "mailto:secretariat@example.org?subject=Compte%20rendu", false,
                       Effect::opener},
        NavigationCase{"Tel", "tel:+33123456789", false, Effect::opener},
        NavigationCase{"File", "file:///etc/passwd", false},
        NavigationCase{"Ftp", "ftp://files.example.org/a", false},
        NavigationCase{"Javascript", "javascript:alert(1)", false},
        NavigationCase{"WindowsMicrophone", "ms-settings:privacy-microphone", false},
        NavigationCase{"MacMicrophone",
                       "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
                       false}),
    [](const auto& info) { return info.param.name; });

// The decision itself must not touch the settings window. Its script shows up only after drain(),
// so the drawer opens outside the navigation callback.
TEST_F(ShellTest, SettingsRouteDoesNotShowTheLocalWindowInsideTheDecision) {
  webview::WindowSpec local;
  local.label = "settings";
  app.create_window(local);
  EXPECT_FALSE(
      on_platform_navigation(context, origin_of(kServer),
                             parse("https://notes.example.org/__zeva_desktop_server_settings__")));
  EXPECT_TRUE(app.fake_window("settings")->view.scripts.empty());
  app.drain();
  EXPECT_EQ(app.fake_window("settings")->view.scripts.size(), 1u);
}

// ---- is_platform_path ----

TEST(IsPlatformPath, RootAndTheFifteenPrefixes) {
  // Root plus fifteen prefixes. Some prefixes span two segments: "/collaboration/cloud/" passes
  // while "/collaboration/" alone is rejected below.
  for (const char* path :
       {"/", "/notara/", "/bureau/app/docx/", "/cloud/x", "/collaboration/cloud/",
        "/partage/cloud/a/b", "/agenda/", "/sceaux/1", "/v/abc", "/login/", "/logout/",
        "/session-locked/", "/invitation/accept/token", "/inscription/", "/static/app.js",
        "/media/f%20g.pdf"})
    EXPECT_TRUE(is_platform_path(path)) << path;
}

// Matching is on the raw string. There is no case folding, percent decoding or trimming, and no
// collapsing of doubled slashes. A prefix without its closing slash fails, empty and relative
// paths fail, and the two reserved routes are not platform paths.
TEST(IsPlatformPath, EverythingElse) {
  for (const char* path :
       {"", "/notara", "/Notara/", "/NOTARA/", "/notara%2F", "/notaraX/", "//notara/", "/static",
        "/collaboration/", "/partage/", "/dashboard/", "/__zeva_desktop_server_settings__",
        "/__zeva_update__/install", "notara/", "/%6Eotara/", " /notara/"})
    EXPECT_FALSE(is_platform_path(path)) << path;
}

// ---- open_external ----

struct ExternalCase {
  std::string input;
  // std::nullopt means open_external must start no process for that input.
  std::optional<std::string> handed;  // what xdg-open receives, if anything
};

// A platform page needs the server's exact scheme, host and port (443 written out equals the
// default) plus a platform path. blob:, data: and mailto: URLs are false even when they name the
// server.
TEST(IsPlatformPage, TheServersOriginAndAPlatformPath) {
  const url::Origin server = origin_of(kServer);
  const std::pair<std::string_view, bool> rows[] = {
      {"https://notes.example.org/notara/seance/12", true},
      {"https://notes.example.org:443/media/rapport.pdf", true},
      {"https://notes.example.org/", true},
      {"https://notes.example.org/dashboard/", false},
      {"https://notes.example.org/__zeva_update__/install", false},
      {"http://notes.example.org/notara/", false},
      {"https://notes.example.org:8443/notara/", false},
      {"https://www.example.com/notara/", false},
      {"blob:https://notes.example.org/5b0e2c1a", false},
      {"data:text/plain,notara", false},
      {"mailto:anne@example.org", false},
  };
  for (const auto& [target, expected] : rows) {
    SCOPED_TRACE(target);
    EXPECT_EQ(is_platform_page(server, parse(target)), expected);
  }
}

// Only http, https, mailto and tel are handed over, in serialised form: scheme and host
// lowercased, an empty path becoming "/", and spaces and DEL percent-encoded. Every other scheme,
// including the app's own custom scheme, starts nothing.
TEST(OpenExternal, HandsOnlyExternalSchemesToTheSystem) {
  const ExternalCase rows[] = {
      {"https://www.example.com/a b?q=1#f", "https://www.example.com/a%20b?q=1#f"},
      {"HTTP://WWW.EXAMPLE.COM", "http://www.example.com/"},
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"tel:+33123456789", "tel:+33123456789"},
      {"https://www.example.com/\x7F", "https://www.example.com/%7F"},
      {"ms-settings:privacy-microphone", std::nullopt},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", std::nullopt},
      {"ftp://files.example.org/", std::nullopt},
      {"file:///tmp/x", std::nullopt},
      {"data:,x", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"blob:https://www.example.com/1", std::nullopt},
      {"zeva-notara://open?path=/notara/", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    // A fresh FakeApp per row, so processes holds only this row's call.
    fake::FakeApp app;
    open_external(app, parse(row.input));
    std::vector<std::vector<std::string>> expected;
    if (row.handed) expected.push_back({"xdg-open", *row.handed});
    EXPECT_EQ(app.processes, expected);
  }
}

}  // namespace
}  // namespace shell::testing
