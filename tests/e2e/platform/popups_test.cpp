// New-window requests of platform pages in the real engine: numbered popups
// for platform paths, the system opener for the rest, never an engine window.
#include "fixture.h"

namespace platform_e2e {
namespace {

class PopupTest : public MainWindowTest {
 protected:
  void prepare(SavedSettings& saved) override { saved.zoom = 1.25; }

  // Waits for the popup and its page.
  webview::Window* popup(std::string_view label, std::string_view path) {
    webview::Window* found = wait_window(label);
    EXPECT_NE(found, nullptr) << label;
    if (!found) return nullptr;
    EXPECT_TRUE(wait_platform_page(*found, path)) << label << " " << path;
    return found;
  }
};

TEST_F(PopupTest, PlatformPathsOpenNumberedPopupsAndThePageGetsNoWindow) {
  EXPECT_EQ(js(*main_, "__platform.open('/notara/')"), true);
  webview::Window* first = popup("popup-1", "/notara/");
  ASSERT_NE(first, nullptr);
  // The address as asked, without the marker of the first opening.
  EXPECT_EQ(first->web_view().current_url().value_or(""), platform_->url("/notara/"));
  const auto size = first->inner_size_physical();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (webview::Size{1200, 800}));
  EXPECT_DOUBLE_EQ(first->web_view().zoom(), 1.25);
  EXPECT_EQ(js(*first, "window.__shell && window.__shell.os"), "linux");
  EXPECT_EQ(page_log(*main_).back(), "open /notara/ null");

  EXPECT_EQ(js(*main_, "__platform.open('/agenda/')"), true);
  ASSERT_NE(popup("popup-2", "/agenda/"), nullptr);

  // A popup's own request: the next number, the same server.
  EXPECT_EQ(js(*first, "__platform.open('/notara/suivi/')"), true);
  webview::Window* third = popup("popup-3", "/notara/suivi/");
  ASSERT_NE(third, nullptr);
  EXPECT_DOUBLE_EQ(third->web_view().zoom(), 1.25);

  // A link with a new-window target takes the same way.
  click(*main_, "link-popup");
  ASSERT_NE(popup("popup-4", "/notara/"), nullptr);

  EXPECT_EQ(app().windows().size(), 6u);  // settings, main and four popups
  EXPECT_TRUE(opened().empty());
  // Closing a popup changes nothing else.
  ASSERT_TRUE(first->close());
  ASSERT_TRUE(run_until([&] { return window("popup-1") == nullptr; }));
  EXPECT_NE(window("main"), nullptr);
  EXPECT_EQ(settings_file()["window"]["width"], 1440.0);
}

TEST_F(PopupTest, OtherNewWindowRequestsGoToTheOpenerOrNowhere) {
  const std::string port = std::to_string(platform_->port());
  struct Case {
    std::string address;   // asked by window.open
    std::string expected;  // xdg-open's argument; empty: nothing at all
  };
  const std::vector<Case> cases{
      {"/dashboard/", platform_->url("/dashboard/")},
      {"https://127.0.0.1:" + port + "/notara/", "https://127.0.0.1:" + port + "/notara/"},
      // Reserved routes are no platform paths here: the browser gets them.
      {"/__zeva_desktop_server_settings__", platform_->url("/__zeva_desktop_server_settings__")},
      {"mailto:secretariat@zeva.example", "mailto:secretariat@zeva.example"},
      {"data:text/html,<p>x</p>", ""},
  };
  std::vector<std::vector<std::string>> expected;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.address);
    EXPECT_EQ(js(*main_, "__platform.open(" + nlohmann::json(test.address).dump() + ")"), true);
    if (!test.expected.empty()) {
      expected.push_back({test.expected});
      ASSERT_TRUE(run_until([&] { return opened().size() == expected.size(); }));
    }
  }
  // A request the engine decides after all of the above.
  EXPECT_EQ(js(*main_, "__platform.open('/notara/')"), true);
  ASSERT_NE(popup("popup-1", "/notara/"), nullptr);
  EXPECT_EQ(opened(), expected);
  EXPECT_EQ(local().is_visible().value_or(true), false);
  EXPECT_EQ(app().windows().size(), 3u);
}

}  // namespace
}  // namespace platform_e2e
