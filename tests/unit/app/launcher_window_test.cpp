// The launcher window: what it may load, and its close request.
#include "app/launcher_window.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using app_test::CoreFixture;

// The launcher is labelled "settings", loads the embedded page with the command bridge, has no
// page handlers or init scripts, and its navigation rule must allow its own start URL.
TEST(LocalWindow, SpecOfTheLocalScreen) {
  CoreFixture f;
  const webview::WindowSpec spec = app::launcher_window_spec(*f.context);

  EXPECT_EQ(spec.label, "settings");
  EXPECT_EQ(spec.title, "ZEVA Notara");
  EXPECT_EQ(spec.url, "zeva-local://app/index.html");
  EXPECT_EQ(spec.inner, (webview::Size{980, 680}));
  EXPECT_EQ(spec.min_inner, (webview::Size{420, 560}));
  EXPECT_FALSE(spec.maximized);
  EXPECT_TRUE(spec.command_bridge);
  EXPECT_FALSE(spec.page.has_value());  // no platform handlers, no injected scripts
  EXPECT_TRUE(spec.init_scripts.empty());
  ASSERT_TRUE(spec.navigation);
  EXPECT_TRUE(
      spec.navigation(*url::Url::parse(spec.url), webview::Frame::main, webview::Started::by_user));
}

struct NavigationCase {
  std::string name;
  std::string url;
  bool allowed;
  int installs;
};

class LocalNavigation : public testing::TestWithParam<NavigationCase> {};

// Whatever the decision, a navigation must start no process and create no window; installs counts
// calls to the install callback.
TEST_P(LocalNavigation, Decides) {
  const NavigationCase& c = GetParam();
  CoreFixture f;
  const auto target = url::Url::parse(c.url);
  ASSERT_TRUE(target) << c.url;

  EXPECT_EQ(app::on_launcher_navigation(*f.context, *target), c.allowed);
  EXPECT_EQ(f.installs, c.installs);
  EXPECT_TRUE(f.app.processes.empty());  // nothing is ever handed to the system
  EXPECT_TRUE(f.app.created_labels.empty());
}

// The install route matches on its exact path, on any scheme or host, with query and fragment
// ignored. It is refused as navigation but triggers exactly one install, and a trailing slash
// makes it an ordinary page.
INSTANTIATE_TEST_SUITE_P(
    Rules, LocalNavigation,
    testing::Values(
        NavigationCase{"EmbeddedPage", "zeva-local://app/index.html", true, 0},
        NavigationCase{"EmbeddedAsset", "zeva-local://app/assets/app-icon.png", true, 0},
        NavigationCase{"InstallRouteOnAssetScheme", "zeva-local://app/__zeva_update__/install",
                       false, 1},
        NavigationCase{"InstallRouteQueryIgnored",
                       "zeva-local://app/__zeva_update__/install?x=1#top", false, 1},
        NavigationCase{"InstallRouteOnAnyServer",
                       "https://elsewhere.example/__zeva_update__/install", false, 1},
        NavigationCase{"InstallRouteWithSlashIsOrdinary",
                       "zeva-local://app/__zeva_update__/install/", true, 0},
        // This system serves the launcher only on its own scheme: a host of
        // that name is just another site.
        NavigationCase{"AssetHostOverHttps", "https://zeva-local.localhost/index.html", false, 0},
        NavigationCase{"AssetHostOverHttp", "http://zeva-local.localhost:8080/", false, 0},
        NavigationCase{"OtherLocalhost", "http://other.localhost/", false, 0},
        NavigationCase{"ExternalSite", "https://www.example.com/", false, 0},
        NavigationCase{"Mail", "mailto:someone@example.com", false, 0},
        NavigationCase{"Blank", "about:blank", false, 0},
        NavigationCase{"Data", "data:text/html,hi", false, 0}),
    [](const auto& info) { return info.param.name; });

// A popup is not the platform window: the launcher may close, and no call is made on it.
TEST(LocalClose, ClosesWhenNoPlatformWindow) {
  CoreFixture f;
  fake::FakeWindow& local = f.open_local();
  f.open_window("popup-1", "https://notes.example.org/cloud/");

  EXPECT_TRUE(app::on_launcher_close(*f.context));
  EXPECT_TRUE(local.calls.empty());
}

// While "main" exists the close is refused, and the launcher is hidden instead.
TEST(LocalClose, RefusedAndHiddenWhilePlatformWindowExists) {
  CoreFixture f;
  fake::FakeWindow& local = f.open_local();
  f.open_window("main", "https://notes.example.org/notara/");

  EXPECT_FALSE(app::on_launcher_close(*f.context));
  EXPECT_EQ(local.calls, std::vector<std::string>{"hide"});
  EXPECT_FALSE(local.visible);
}

// Even if hide fails, the close stays refused, so the launcher is never destroyed while "main" is
// open.
TEST(LocalClose, StaysRefusedWhenHidingFails) {
  CoreFixture f;
  fake::FakeWindow& local = f.open_local();
  local.fail_ops = true;
  f.open_window("main", "https://notes.example.org/notara/");

  EXPECT_FALSE(app::on_launcher_close(*f.context));
}

}  // namespace
