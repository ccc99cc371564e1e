// Links of the zeva-notara scheme and second launches.
#include "app/deep_link.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using app_test::CoreFixture;
using app_test::kRefresh;

// One link and the route parse_deep_link must give, or nullopt when it must refuse the link; name
// becomes the test name.
struct ParseCase {
  std::string name;
  std::string link;
  std::optional<std::string> route;
};

class ParseDeepLink : public testing::TestWithParam<ParseCase> {};

// Compares the whole optional, so a refusal case fails if any route comes back, and a route case
// fails on a different route.
TEST_P(ParseDeepLink, GivesTheRouteOrNone) {
  EXPECT_EQ(app::parse_deep_link(GetParam().link), GetParam().route) << GetParam().link;
}

// Covers the query split (first '=' only, first path key even when refused, empty pieces skipped),
// decoding of keys and values with '+' as space, and refused routes: bare root, protocol-relative,
// backslash, controls, non-platform prefixes and dot segments resolving outside. In
// EncodedDotsToTheSettingsRoute, %252e decodes once to %2e, which path resolution then treats as a
// dot segment. The scheme is case-insensitive, but the host must be exactly "open".
INSTANTIATE_TEST_SUITE_P(
    Links, ParseDeepLink,
    testing::Values(
        ParseCase{"Plain", "zeva-notara://open?path=/notara/nouvelle/", "/notara/nouvelle/"},
        ParseCase{"SplitAtFirstEqualsOnly", "zeva-notara://open?path=/notara/?ecouter=1",
                  "/notara/?ecouter=1"},
        ParseCase{"PercentDecoded", "zeva-notara://open?path=%2Fagenda%2F", "/agenda/"},
        ParseCase{"FirstPathWins", "zeva-notara://open?x=1&path=/cloud/&path=/agenda/", "/cloud/"},
        ParseCase{"FirstPathWinsEvenWhenRefused", "zeva-notara://open?path=/&path=/agenda/",
                  std::nullopt},
        ParseCase{"EmptyPiecesSkipped", "zeva-notara://open?&&path=/agenda/", "/agenda/"},
        ParseCase{"PlusIsSpace", "zeva-notara://open?path=/cloud/a+b", "/cloud/a b"},
        ParseCase{"KeyDecodedToo", "zeva-notara://open?p%61th=/agenda/", "/agenda/"},
        ParseCase{"EncodedHashKept", "zeva-notara://open?path=/bureau/app/docx/%23top",
                  "/bureau/app/docx/#top"},
        ParseCase{"UnencodedHashEndsTheQuery", "zeva-notara://open?path=/agenda/#x", "/agenda/"},
        ParseCase{"SchemeCaseFolded", "ZEVA-Notara://open?path=/agenda/", "/agenda/"},
        ParseCase{"InvalidUtf8Replaced", "zeva-notara://open?path=/cloud/%FF",
                  "/cloud/\xEF\xBF\xBD"},
        ParseCase{"BareRoot", "zeva-notara://open?path=/", std::nullopt},
        ParseCase{"RootWithQuery", "zeva-notara://open?path=/%3Fa=1", std::nullopt},
        ParseCase{"ProtocolRelative", "zeva-notara://open?path=//elsewhere/", std::nullopt},
        ParseCase{"Backslash", "zeva-notara://open?path=/cloud/%5Cx", std::nullopt},
        ParseCase{"EncodedLineBreak", "zeva-notara://open?path=/cloud/%0Ax", std::nullopt},
        ParseCase{"EncodedDelete", "zeva-notara://open?path=/cloud/%7F", std::nullopt},
        ParseCase{"EncodedC1Control", "zeva-notara://open?path=/cloud/%C2%85", std::nullopt},
        ParseCase{"LastC1Control", "zeva-notara://open?path=/cloud/%C2%9F", std::nullopt},
        ParseCase{"NoBreakSpaceIsNoControl", "zeva-notara://open?path=/cloud/%C2%A0",
                  "/cloud/\xC2\xA0"},
        ParseCase{"NotAPlatformPath", "zeva-notara://open?path=/admin/", std::nullopt},
        // Judged on the path the parser resolves, not on the text.
        ParseCase{"DotSegmentsLeaveThePlatform", "zeva-notara://open?path=/notara/../admin/",
                  std::nullopt},
        ParseCase{"DotSegmentsToTheInstallRoute",
                  "zeva-notara://open?path=/notara/../__zeva_update__/install", std::nullopt},
        ParseCase{"EncodedDotsToTheSettingsRoute",
                  "zeva-notara://open?path=/agenda/%252e%252e/__zeva_desktop_server_settings__",
                  std::nullopt},
        ParseCase{"MixedDotsToTheRoot", "zeva-notara://open?path=/agenda/.%2E/", std::nullopt},
        ParseCase{"DotSegmentsStayingInside", "zeva-notara://open?path=/notara/x/../suivi/",
                  "/notara/x/../suivi/"},
        ParseCase{"Relative", "zeva-notara://open?path=agenda/", std::nullopt},
        ParseCase{"EmptyRoute", "zeva-notara://open?path=", std::nullopt},
        ParseCase{"KeyWithoutValue", "zeva-notara://open?path", std::nullopt},
        ParseCase{"NoPathKey", "zeva-notara://open?route=/agenda/", std::nullopt},
        ParseCase{"NoQuery", "zeva-notara://open", std::nullopt},
        ParseCase{"OtherHost", "zeva-notara://start?path=/agenda/", std::nullopt},
        ParseCase{"HostCaseMatters", "zeva-notara://OPEN?path=/agenda/", std::nullopt},
        ParseCase{"NoHost", "zeva-notara:open?path=/agenda/", std::nullopt},
        ParseCase{"OtherScheme", "https://open/?path=/agenda/", std::nullopt},
        ParseCase{"NotAUrl", "not a link", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- Handling ----

TEST(HandleDeepLink, OpensThePlatformAtTheRoute) {
  CoreFixture f(app_test::with_server());
  fake::FakeWindow& local = f.open_local();

  // %23 decodes to '#', so the route carries a fragment; the expected URL puts zeva_app=notara in
  // the query, before "#top".
  app::handle_deep_link(*f.context, "zeva-notara://open?path=/bureau/app/docx/%23top");

  fake::FakeWindow* main = f.app.fake_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->spec.url, "https://notes.example.org/bureau/app/docx/?zeva_app=notara#top");
  EXPECT_FALSE(local.visible);
}

// A refused route and a missing server take the same failure path: no "main" window, and the
// launcher is shown and refreshed exactly once.
TEST(HandleDeepLink, FailuresBringTheLocalWindowForwardSilently) {
  struct Case {
    std::string name;
    settings::Settings settings;
    std::string link;
  };
  for (const Case& c :
       {Case{"RefusedLink", app_test::with_server(), "zeva-notara://open?path=/"},
        Case{"NoServer", settings::Settings{}, "zeva-notara://open?path=/agenda/"}}) {
    CoreFixture f(c.settings);
    fake::FakeWindow& local = f.open_local();
    // Hidden first, so that the visibility check proves the failure brought the launcher forward.
    local.visible = false;

    app::handle_deep_link(*f.context, c.link);

    EXPECT_EQ(f.app.fake_window("main"), nullptr) << c.name;
    EXPECT_TRUE(local.visible) << c.name;
    EXPECT_EQ(local.view.scripts, std::vector<std::string>{std::string(kRefresh)}) << c.name;
  }
}

// ---- Second launch ----

TEST(SecondLaunch, OnlyLinksAmongTheArgumentsAreHandledInOrder) {
  CoreFixture f(app_test::with_server());
  f.open_local();

  // Mixes the executable path, an option, a lowercase link, an upper-case-scheme link, a hostless
  // link and a final link; only scheme links are handled.
  app::on_second_launch(
      *f.context,
      {"/usr/bin/zeva-notara", "--verbose", "zeva-notara://open?path=/cloud/",
       "ZEVA-NOTARA://open?path=/notara/", "zeva-notara://", "zeva-notara://open?path=/agenda/"},
      "/home/user");

  fake::FakeWindow* main = f.app.fake_window("main");
  ASSERT_NE(main, nullptr);
  // "main" is created with the first link's route, so its spec carries the cloud URL plus
  // zeva_app=notara.
  EXPECT_EQ(main->spec.url, "https://notes.example.org/cloud/?zeva_app=notara");
  // "zeva-notara://" alone is a link that fails, which shows the local window;
  // the last link decides the page.
  EXPECT_EQ(main->view.loads, std::vector<std::string>{"https://notes.example.org/agenda/"});
}

// With "main" minimised and the launcher hidden, a launch without links restores "main" by
// unminimize, show and focus, in that order, and leaves the launcher alone.
TEST(SecondLaunch, WithoutLinkRestoresTheMinimisedPlatformWindow) {
  CoreFixture f(app_test::with_server());
  fake::FakeWindow& local = f.open_local();
  local.visible = false;
  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");
  main.minimized = true;

  app::on_second_launch(*f.context, {"/usr/bin/zeva-notara"}, "/");

  EXPECT_EQ(main.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_FALSE(main.minimized);
  EXPECT_TRUE(local.calls.empty());
  EXPECT_FALSE(local.visible);
}

// fail_ops makes every window operation fail; all three calls are still recorded, so one failure
// does not skip the later steps.
TEST(SecondLaunch, WithoutLinkEveryStepIsTriedDespiteFailures) {
  CoreFixture f(app_test::with_server());
  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");
  main.fail_ops = true;

  app::on_second_launch(*f.context, {"zeva-notara"}, "/");

  EXPECT_EQ(main.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

// No server and an argument of another scheme, so there is no link: with no platform window, the
// launcher is restored and refreshed instead.
TEST(SecondLaunch, WithoutLinkOrPlatformWindowTheLocalWindowComesForward) {
  CoreFixture f;
  fake::FakeWindow& local = f.open_local();
  local.minimized = true;
  local.visible = false;

  app::on_second_launch(*f.context, {"/usr/bin/zeva-notara", "short://x"}, "/");

  EXPECT_EQ(local.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_EQ(local.view.scripts, std::vector<std::string>{std::string(kRefresh)});
}

// on_open_url takes already parsed URLs. The first creates "main" with its route; the second is
// loaded into it without the zeva_app parameter.
TEST(OpenUrl, EachLinkHandledInOrder) {
  CoreFixture f(app_test::with_server());
  f.open_local();

  app::on_open_url(*f.context, {*url::Url::parse("zeva-notara://open?path=/notara/suivi/"),
                                *url::Url::parse("zeva-notara://open?path=/agenda/")});

  fake::FakeWindow* main = f.app.fake_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->spec.url, "https://notes.example.org/notara/suivi/?zeva_app=notara");
  EXPECT_EQ(main->view.loads, std::vector<std::string>{"https://notes.example.org/agenda/"});
}

// Keeps, in order, arguments whose scheme matches regardless of case, even with no "//" or valid
// route; options, paths and other schemes are dropped.
TEST(LaunchLinks, ArgumentsOfTheScheme) {
  EXPECT_EQ(app::launch_links({"zeva-notara://open?path=/cloud/", "--x",
                               "Zeva-Notara://open?path=/agenda/", "https://x.example/",
                               "zeva-notara:open", "/usr/bin/zeva-notara"}),
            (std::vector<std::string>{"zeva-notara://open?path=/cloud/",
                                      "Zeva-Notara://open?path=/agenda/", "zeva-notara:open"}));
}

}  // namespace
