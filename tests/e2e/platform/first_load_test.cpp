// Loads the platform window refuses or loses: its first page refused or
// redirected away, or a page that leaves for about:blank. The window never
// counts as another server's, and a page it showed stays.
#include "fixture.h"

namespace platform_e2e {
namespace {

class FirstLoadTest : public PlatformTest {
 protected:
  // The next opening takes "main" over: same window, now on "/agenda/".
  void expect_reused_by_next_opening(webview::Window* main) {
    auto opened_again = shell::open_platform_at(context(), "/agenda/");
    ASSERT_TRUE(opened_again) << opened_again.error();
    EXPECT_EQ(window("main"), main);
    EXPECT_TRUE(wait_platform_page(*main, "/agenda/"));
    EXPECT_EQ(js(*main, "window.__shell && window.__shell.settingsRoute"),
              "/__zeva_desktop_server_settings__");
  }

  // Opens "main" at a route whose page never comes, and waits until the
  // engine got that far (the server was asked for `asked`, or the browser
  // was handed the refused address) and has acted on the refusal.
  webview::Window* open_refused(std::string_view route, std::string_view asked) {
    const std::size_t handed = opened().size();
    auto opened_now = shell::open_platform_at(context(), route);
    EXPECT_TRUE(opened_now) << opened_now.error();
    webview::Window* main = window("main");
    if (!main) return nullptr;
    EXPECT_TRUE(run_until([&] {
      return asked.empty() ? opened().size() > handed : platform_->request_count(asked) >= 1;
    }));
    settle(*main);
    return main;
  }
};

TEST_F(FirstLoadTest, AMainWhoseFirstPageNeverCameIsTakenOverByTheNextOpening) {
  struct Case {
    std::string route;
    std::string asked;  // the request that shows the engine got that far
  };
  const std::vector<Case> cases{
      // The policy refuses the first route itself.
      {"/dashboard/", ""},
      {"/notara/vers-tableau-de-bord/", "/notara/vers-tableau-de-bord/"},
      {"/notara/vers-data/", "/notara/vers-data/"},
      {"/notara/vers-fichier/", "/notara/vers-fichier/"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.route);
    webview::Window* main = open_refused(test.route, test.asked);
    ASSERT_NE(main, nullptr);
    expect_reused_by_next_opening(main);
    ASSERT_TRUE(main->close());
    ASSERT_TRUE(run_until([&] { return window("main") == nullptr; }));
  }
  EXPECT_EQ(platform_->request_count("/dashboard/"), 0u);
}

TEST_F(FirstLoadTest, AMainLeftOnAboutBlankIsTakenOverByTheNextOpening) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  js(*main, "location.href = 'about:blank'; true");
  ASSERT_TRUE(run_until([&] { return main->web_view().current_url() == "about:blank"; }));
  expect_reused_by_next_opening(main);
}

TEST_F(FirstLoadTest, RedirectsToRefusedAddressesLeaveThePageShown) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  for (std::string_view path :
       {"/notara/vers-data/", "/notara/vers-fichier/", "/notara/vers-tableau-de-bord/"}) {
    SCOPED_TRACE(path);
    const std::size_t asked = platform_->request_count(path);
    js(*main, "__platform.follow('" + std::string(path) + "'); true");
    ASSERT_TRUE(run_until([&] { return platform_->request_count(path) > asked; }));
    settle(*main);
    // No engine error page: the platform page, whole, with its scripts.
    EXPECT_TRUE(wait_platform_page(*main, "/notara/"));
    EXPECT_TRUE(run_until([&] {
      return main->web_view().current_url() == platform_->url("/notara/?zeva_app=notara");
    })) << main->web_view().current_url().value_or("");
  }
  // The opener is a program of its own: it records once it has run.
  EXPECT_TRUE(wait_openers_done());
  EXPECT_EQ(opened(), (std::vector<std::vector<std::string>>{{platform_->url("/dashboard/")}}));
}

}  // namespace
}  // namespace platform_e2e
