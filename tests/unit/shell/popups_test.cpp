/*
 * Tests how the shell turns the platform's new-window requests into popup windows or system
 * hand-offs. Each request goes through on_platform_new_window with the opener's origin, and
 * app.drain() then runs the queued work that builds windows. Same-server page URLs become popup
 * windows numbered from state.popup_counter, which advances even when a build fails. Each popup
 * takes the zoom from the settings and judges its own navigations and new windows by its opener's
 * origin. The other targets tested are either passed to xdg-open, as recorded in app.processes, or
 * dropped.
 */
#include <gtest/gtest.h>

#include "shell/popups.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

class Popups : public ShellTest {
 protected:
  // The zoom is set to 1.5 before any request, so a popup built later shows whether it took its
  // zoom from the current settings.
  Popups() {
    auto s = current();
    s.window.zoom = 1.5;
    set_settings(s);
  }
  // The opener defaults to kServer, the fixture's active server, and only its origin is passed on,
  // so the opener's path plays no part.
  void request(std::string_view target, std::string_view opener = kServer) {
    on_platform_new_window(context, origin_of(opener), parse(target));
  }
};

TEST_F(Popups, SameServerPlatformPageOpensNumberedPopups) {
  request("https://notes.example.org/notara/seance/12/?onglet=notes#haut");
  request("https://notes.example.org/cloud/");
  // Neither request may create a window yet, because the window is built from queued work and not
  // inside the engine's callback.
  EXPECT_TRUE(app.created_labels.empty()) << "built inside the engine's callback";

  // drain runs the queued work, and the two requests become popup-1 and popup-2 in request order.
  app.drain();

  ASSERT_EQ(app.created_labels, (std::vector<std::string>{"popup-1", "popup-2"}));
  // An empty close_handler and an empty process list show that the popup is neither guarded on
  // close nor handed to the system.
  const fake::FakeWindow& first = *app.fake_window("popup-1");
  EXPECT_EQ(first.spec.url, "https://notes.example.org/notara/seance/12/?onglet=notes#haut");
  EXPECT_EQ(first.spec.title, "ZEVA Notara");
  EXPECT_EQ(first.spec.inner, (webview::Size{1200, 800}));
  EXPECT_EQ(first.spec.min_inner, (webview::Size{640, 480}));
  EXPECT_FALSE(first.spec.maximized);
  EXPECT_TRUE(first.spec.page.has_value());
  EXPECT_FALSE(first.close_handler);
  EXPECT_DOUBLE_EQ(first.view.zoom(), 1.5);
  EXPECT_TRUE(app.processes.empty());
}

TEST_F(Popups, WindowIsBuiltOnTheGuiThreadNotInTheTask) {
  // Even with the task run at once, no window exists until drain, so building the window is queued
  // again as a separate step for the GUI thread.
  app.run_tasks_inline = true;  // the task itself runs at once
  request("https://notes.example.org/notara/");
  EXPECT_TRUE(app.created_labels.empty());
  app.drain();
  EXPECT_EQ(app.created_labels, std::vector<std::string>{"popup-1"});
}

TEST_F(Popups, NumberIsSpentEvenWhenTheBuildFails) {
  // The first request takes number 1 but builds nothing, so the second request gets popup-2 and
  // the counter ends at 2.
  app.fail_create = "refusé";
  request("https://notes.example.org/notara/");
  app.drain();
  EXPECT_TRUE(app.created_labels.empty());

  app.fail_create.reset();
  request("https://notes.example.org/notara/");
  app.drain();
  EXPECT_EQ(app.created_labels, std::vector<std::string>{"popup-2"});
  EXPECT_EQ(state.popup_counter.load(), 2u);
}

TEST_F(Popups, ZoomFailureKeepsThePopup) {
  // A failure to set the zoom on the new window must not remove the window.
  app.fail_zoom_on_create = true;
  request("https://notes.example.org/notara/");
  app.drain();
  EXPECT_NE(app.fake_window("popup-1"), nullptr);
}

TEST_F(Popups, PopupKeepsTheOriginOfItsOpener) {
  const std::string opener = "https://notes.example.org:8443/";
  // Port 8443 gives the opener an origin that differs from the active server's.
  request("https://notes.example.org:8443/agenda/", opener);
  app.drain();
  fake::FakeWindow& popup = *app.fake_window("popup-1");

  // Its own handlers judge by the opener's server, not by the active one.
  EXPECT_TRUE(popup.spec.navigation(parse("https://notes.example.org:8443/notara/"),
                                    webview::Frame::main, webview::Started::by_user));
  // The same host on the default https port is another origin, and it is refused even though it is
  // the active server.
  EXPECT_FALSE(popup.spec.navigation(parse("https://notes.example.org/notara/"),
                                     webview::Frame::main, webview::Started::by_user));

  // A popup of a popup gets the next number and the same server.
  popup.spec.page->new_window(parse("https://notes.example.org:8443/cloud/"),
                              webview::Started::by_user);
  // The nested request comes from the popup's own page handler, and drain builds popup-2 with the
  // 8443 origin as well.
  app.drain();
  ASSERT_NE(app.fake_window("popup-2"), nullptr);
  EXPECT_TRUE(
      app.fake_window("popup-2")->spec.navigation(parse("https://notes.example.org:8443/notara/"),
                                                  webview::Frame::main, webview::Started::by_user));
}

TEST_F(Popups, EverythingElseGoesToTheSystemOrNowhere) {
  // Each row pairs a target with what must reach xdg-open, where nullopt means nothing is started.
  // Another path on the same host, another host, http, mailto and the settings path all go to the
  // system, while data: and about: go nowhere.
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"https://notes.example.org/dashboard/", "https://notes.example.org/dashboard/"},
      {"https://www.example.com/notara/", "https://www.example.com/notara/"},
      {"http://notes.example.org/notara/", "http://notes.example.org/notara/"},
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"https://notes.example.org/__zeva_desktop_server_settings__",
       "https://notes.example.org/__zeva_desktop_server_settings__"},
      {"data:text/html,x", std::nullopt},
      {"about:blank", std::nullopt},
  };
  webview::WindowSpec local;
  local.label = "settings";
  // A local settings window exists beforehand, so the test can check that no request put scripts
  // into it or replaced it.
  app.create_window(local);
  for (const auto& [target, handed] : rows) {
    SCOPED_TRACE(target);
    // The list is cleared for each row, so each expectation covers only that row's request.
    app.processes.clear();
    request(target);
    app.drain();
    std::vector<std::vector<std::string>> expected;
    if (handed) expected.push_back({"xdg-open", *handed});
    EXPECT_EQ(app.processes, expected);
  }
  EXPECT_EQ(app.created_labels, std::vector<std::string>{"settings"});
  EXPECT_TRUE(app.fake_window("settings")->view.scripts.empty());
  // No row made a popup, so no number was spent.
  EXPECT_EQ(state.popup_counter.load(), 0u);
}

}  // namespace
}  // namespace shell::testing
