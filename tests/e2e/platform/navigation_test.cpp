// The navigation policy of a platform window in the real engine: what leaves
// for the system opener, what is refused, and the reserved routes.
#include "fixture.h"

namespace platform_e2e {
namespace {

class NavigationTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    js(*main_, "window.__marker = 'still here'; true");
  }

  // The page has not moved: same document, same address.
  void expect_page_stayed() {
    EXPECT_EQ(js(*main_, "[location.pathname, location.search, window.__marker]"),
              (nlohmann::json{"/notara/", "?zeva_app=notara", "still here"}));
  }

  // Starts a hand-off that must reach the opener and waits for it; used
  // after a refused request, whose decision the engine takes before this one.
  void mail_sentinel() {
    const std::size_t before = opened().size();
    click(*main_, "link-mailto");
    ASSERT_TRUE(run_until([&] { return opened().size() == before + 1; }));
    settle(*main_);
    EXPECT_TRUE(wait_openers_done());
  }
};

TEST_F(NavigationTest, ExternalAddressesReachTheSystemOpenerAndThePageStays) {
  const std::string port = std::to_string(platform_->port());
  struct Case {
    std::string action;  // run in the page
    std::string opened;  // the single argument xdg-open receives
  };
  const std::vector<Case> cases{
      {"document.getElementById('link-dashboard').click()", platform_->url("/dashboard/")},
      // Letter case matters in platform paths.
      {"__platform.follow('/Notara/')", platform_->url("/Notara/")},
      {"document.getElementById('link-other-origin').click()",
       "https://127.0.0.1:" + port + "/notara/"},
      {"document.getElementById('link-other-scheme').click()",
       "http://localhost:" + port + "/notara/"},
      // The reserved route on another server is an ordinary external link.
      {"__platform.follow('https://127.0.0.1:' + location.port + '/__zeva_update__/install')",
       "https://127.0.0.1:" + port + "/__zeva_update__/install"},
      // A sub-frame of another origin is decided like the page itself.
      {"__platform.frame('https://127.0.0.1:' + location.port + '/agenda/')",
       "https://127.0.0.1:" + port + "/agenda/"},
      {"document.getElementById('link-mailto').click()", "mailto:secretariat@zeva.example"},
      {"document.getElementById('link-tel').click()", "tel:+33102030405"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].action);
    js(*main_, cases[i].action + "; true");
    ASSERT_TRUE(run_until([&] { return opened().size() == i + 1; }));
    EXPECT_EQ(opened().back(), std::vector<std::string>{cases[i].opened});
    expect_page_stayed();
  }
  EXPECT_EQ(platform_->request_count("/dashboard/"), 0u);
  EXPECT_EQ(platform_->request_count("/Notara/"), 0u);
  EXPECT_EQ(installs(), 0);
}

TEST_F(NavigationTest, DataSrcdocAndBlobAddressesAreRefusedAndNothingIsOpened) {
  click(*main_, "link-data");
  js(*main_, "__platform.srcdocFrame(); true");
  const auto blob = js(*main_, "__platform.blob()");
  ASSERT_TRUE(blob.is_string());
  EXPECT_TRUE(blob.get<std::string>().starts_with("blob:" + platform_->url("/"))) << blob;
  mail_sentinel();

  EXPECT_EQ(opened(), (std::vector<std::vector<std::string>>{{"mailto:secretariat@zeva.example"}}));
  expect_page_stayed();
  const auto log = page_log(*main_);
  for (const auto& entry : log) EXPECT_NE(entry, "srcdoc ran");
  // The blob page never replaced ours.
  EXPECT_EQ(log[0], "script");
}

TEST_F(NavigationTest, ReservedUpdateRouteStartsTheInstallationWithoutLeavingThePage) {
  click(*main_, "link-update");
  ASSERT_TRUE(run_until([&] { return installs() == 1; }));
  mail_sentinel();
  expect_page_stayed();
  EXPECT_EQ(opened().size(), 1u);
  EXPECT_EQ(platform_->request_count("/__zeva_update__/install"), 0u);
}

}  // namespace
}  // namespace platform_e2e
