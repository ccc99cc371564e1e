// Links of the zeva-notara scheme in the real engine: a route is judged as the
// URL parser resolves it, so dot segments never reach the reserved routes or
// pages outside the platform.
#include "app/deep_link.h"
#include "fixture.h"

namespace platform_e2e {
namespace {

// Values of the link's `path`, as written in the link (decoded once by the
// link's query, then resolved by the URL parser).
const std::vector<std::string> kEscapingRoutes{
    "/notara/../__zeva_update__/install",
    "/notara/%2e%2e/__zeva_update__/install",
    "/notara/%252e%252e/__zeva_update__/install",
    "/agenda/%252E./__zeva_update__/install?depuis=lien",
    "/cloud/x/.%252e/%2e%2E/__zeva_update__/install%23fin",
    "/notara/../__zeva_desktop_server_settings__",
    "/agenda/%2E%252e/__zeva_desktop_server_settings__",
    "/notara/%252e%2e/__zeva_desktop_server_settings__?depuis=lien",
    "/notara/../admin/",
    "/agenda/%252e%252e/dashboard/",
};

class DeepLinkTest : public PlatformTest {
 protected:
  // Each link, with the local window hidden first: refused, it must come back.
  void follow_refused_links() {
    for (const std::string& route : kEscapingRoutes) {
      SCOPED_TRACE(route);
      ASSERT_TRUE(local().hide());
      app::handle_deep_link(context(), "zeva-notara://open?path=" + route);
      EXPECT_TRUE(local().is_visible().value_or(false));
    }
  }

  // Nothing reached the server's reserved routes or the pages outside the
  // platform, nothing was installed.
  void expect_nothing_reached() {
    EXPECT_EQ(installs(), 0);
    for (std::string_view path : {"/__zeva_update__/install", "/__zeva_desktop_server_settings__",
                                  "/admin/", "/dashboard/"}) {
      EXPECT_EQ(platform_->request_count(path), 0u) << path;
    }
  }
};

TEST_F(DeepLinkTest, RoutesResolvingOutsideThePlatformOpenNothingButTheLocalWindow) {
  follow_refused_links();
  EXPECT_EQ(window("main"), nullptr);
  // The engine would have decided a load by now; give it a page to decide.
  webview::Window* main = open_main("/agenda/");
  ASSERT_NE(main, nullptr);
  expect_nothing_reached();
  EXPECT_TRUE(opened().empty());
}

TEST_F(DeepLinkTest, RoutesResolvingOutsideThePlatformLeaveTheOpenPlatformWindowAlone) {
  webview::Window* main = open_main("/agenda/");
  ASSERT_NE(main, nullptr);
  js(*main, "window.__marker = 'still here'; true");

  follow_refused_links();

  // A later decision of the same window: every earlier load was decided.
  click(*main, "link-mailto");
  ASSERT_TRUE(run_until([&] { return !opened().empty(); }));
  settle(*main);
  EXPECT_EQ(opened(), (std::vector<std::vector<std::string>>{{"mailto:secretariat@zeva.example"}}));
  EXPECT_EQ(js(*main, "[location.pathname, window.__marker]"),
            (nlohmann::json{"/agenda/", "still here"}));
  expect_nothing_reached();
}

TEST_F(DeepLinkTest, DotSegmentsThatStayOnThePlatformOpenTheResolvedPage) {
  ASSERT_TRUE(local().is_visible().value_or(false));
  app::handle_deep_link(context(), "zeva-notara://open?path=/notara/brouillon/%252e%252e/suivi/");
  webview::Window* main = window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(wait_platform_page(*main, "/notara/suivi/"));
  EXPECT_FALSE(local().is_visible().value_or(true));
}

}  // namespace
}  // namespace platform_e2e
