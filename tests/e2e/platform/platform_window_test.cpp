// The platform window "main": opening through the local screen, the shell
// descriptor and the toolbar link, the way back to the local window, closing.
#include <gtk/gtk.h>

#include "app/deep_link.h"
#include "fixture.h"

namespace platform_e2e {
namespace {

using webview::gtk::testing::native_window;

constexpr std::string_view kOtherServer =
    "La plateforme d’un autre serveur est ouverte. Fermez-la après avoir enregistré votre "
    "travail, puis réessayez.";

TEST_F(PlatformTest, OpenPlatformFromTheLocalScreenCreatesMainWithMarkerAndDescriptor) {
  const auto reply = await_promise(local().web_view(), "window.__ZEVA__.invoke('open_platform')");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, nullptr);

  webview::Window* main = wait_window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_platform_page(*main, "/notara/"));
  EXPECT_EQ(main->web_view().current_url().value_or(""),
            platform_->url("/notara/?zeva_app=notara"));

  // The first load carried the marker; the server saw it as such.
  std::string first_target;
  for (const auto& request : platform_->requests())
    if (request.path == "/notara/" && first_target.empty()) first_target = request.target;
  EXPECT_EQ(first_target, "/notara/?zeva_app=notara");

  // The page's first script already found the descriptor, frozen.
  EXPECT_EQ(js(*main, "window.__shell"),
            (nlohmann::json{{"version", "1.0.0"},
                            {"os", "linux"},
                            {"settingsRoute", "/__zeva_desktop_server_settings__"},
                            {"frozen", true}}));
  EXPECT_EQ(js(*main, "window.__log[0]"), "script");

  EXPECT_EQ(local().is_visible().value_or(true), false);
  EXPECT_EQ(main->is_visible().value_or(false), true);
  const auto file = settings_file();
  EXPECT_GT(file["servers"][0]["last_opened"].get<uint64_t>(), 0u);
  const auto state = await_promise(local().web_view(), "window.__ZEVA__.invoke('desktop_state')");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)["platform_open"], true);
}

TEST_F(PlatformTest, OpeningAgainOnTheSameServerReusesMainWithoutTheMarker) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  // The user is back on the launcher, which "main" hid.
  shell::show_launcher_window(context(), false);
  const auto reply = await_promise(local().web_view(),
                                   "window.__ZEVA__.invoke('open_platform', {target: 'agenda'})");
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_TRUE(wait_platform_page(*main, "/agenda/"));
  EXPECT_EQ(main->web_view().current_url().value_or(""), platform_->url("/agenda/"));
  EXPECT_EQ(app().windows().size(), 2u);
  EXPECT_EQ(window("main"), main);

  const auto unknown = await_promise(local().web_view(),
                                     "window.__ZEVA__.invoke('open_platform', {target: 'Agenda'})");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Destination inconnue.");
}

TEST_F(PlatformTest, ToolbarLinkMountsInThePanelAsAFloatingButtonOrNotAtAll) {
  struct Case {
    std::string route;
    std::string where;  // true when the link `l` sits where it should
  };
  const std::vector<Case> cases{
      {"/notara/",
       "l.parentElement.className === 'zeva-app__menu-panel' &&"
       "l.nextElementSibling.id === 'menu-logout' && l.parentElement.children.length === 4 &&"
       "!l.hasAttribute('style')"},
      {"/notara/panneau-vide/",
       "l.parentElement.className === 'zeva-app__menu-panel' &&"
       "l.parentElement.lastElementChild === l && l.parentElement.children.length === 1"},
      {"/agenda/",
       "l.parentElement === document.body && document.body.lastElementChild === l &&"
       "l.getAttribute('style') === 'position:fixed;right:12px;bottom:12px;z-index:2000;"
       "border:1px solid #cbd0dd;border-radius:20px;padding:6px 12px;color:#0b2545;"
       "background:#fff;font:600 12px system-ui;text-decoration:none'"},
      // The platform's own link stays alone.
      {"/cloud/",
       "l.textContent === 'Serveur du cloud' &&"
       "document.querySelectorAll('#zeva-desktop-server').length === 1 &&"
       "Array.from(document.links).every((a) => a.textContent !== 'Connexion serveur…')"},
  };
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.route);
    ASSERT_TRUE(shell::open_platform_at(context(), test.route));
    ASSERT_TRUE(wait_platform_page(*main, test.route));
    const std::string link = "var l = document.getElementById('zeva-desktop-server');";
    EXPECT_EQ(js(*main, "(function () {" + link + "return " + test.where + ";})()"), true);
    if (test.route != "/cloud/") {
      EXPECT_EQ(js(*main,
                   "(function () {" + link + "return [l.textContent, l.getAttribute('href')];})()"),
                (nlohmann::json{"Connexion serveur…", "/__zeva_desktop_server_settings__"}));
    }
  }
}

TEST_F(PlatformTest, ToolbarLinkBringsTheLocalWindowWithItsDrawerAndMainStays) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  js(*main, "window.__marker = 'still here'; true");
  const auto drawer_open = [&] {
    return js(local(), "document.body.hasAttribute('data-drawer-open')") == true;
  };
  ASSERT_FALSE(drawer_open());

  // The mounted link, then a link with a query to the same route.
  for (const std::string id : {"zeva-desktop-server", "link-settings-query"}) {
    SCOPED_TRACE(id);
    click(*main, id);
    ASSERT_TRUE(run_until([&] { return local().is_visible().value_or(false) && drawer_open(); }));
    EXPECT_EQ(js(*main, "[location.pathname, window.__marker]"),
              (nlohmann::json{"/notara/", "still here"}));
    // Back to the state before: drawer closed, local window hidden.
    js(local(), "document.querySelector('[data-drawer-close]').click(); true");
    ASSERT_TRUE(run_until([&] { return !drawer_open(); }));
    ASSERT_TRUE(local().hide());
  }
  EXPECT_EQ(window("main"), main);
  EXPECT_EQ(platform_->request_count("/__zeva_desktop_server_settings__"), 0u);
  EXPECT_TRUE(opened().empty());
}

TEST_F(PlatformTest, ClosingMainSavesItsSizeAndShowsTheRefreshedLocalWindow) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  gtk_window_resize(native_window(*main), 1000, 700);
  ASSERT_TRUE(run_until([&] {
    const auto size = main->inner_size_physical();
    return size && size->width == 1000 && size->height == 700;
  }));

  // Marks the open button so that only a redraw from a refreshed state
  // can write its text again.
  js(local(), "document.querySelector('[data-open-label]').textContent = 'stale'; true");
  ASSERT_TRUE(main->close());
  ASSERT_TRUE(run_until([&] { return window("main") == nullptr; }));
  const auto file = settings_file();
  EXPECT_EQ(
      file["window"],
      (nlohmann::json{{"width", 1000.0}, {"height", 700.0}, {"maximized", false}, {"zoom", 1.0}}));
  EXPECT_EQ(local().is_visible().value_or(false), true);
  // refreshDesktopState ran: the screen knows the platform is closed.
  EXPECT_TRUE(run_until([&] {
    return js(local(), "document.querySelector('[data-open-label]').textContent") ==
           "Ouvrir la plateforme";
  }));

  // The next opening uses the saved size.
  main = open_main();
  ASSERT_NE(main, nullptr);
  const auto size = main->inner_size_physical();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (webview::Size{1000, 700}));
}

class MaximizedPlatformTest : public PlatformTest {
 protected:
  void prepare(SavedSettings& saved) override {
    saved.maximized = true;
    saved.width = 1100;
    saved.height = 750;
  }
};

TEST_F(MaximizedPlatformTest, ClosingAMaximizedMainKeepsTheNormalSize) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  if (!main->is_maximized().value_or(false))
    GTEST_SKIP() << "no window manager here to maximise windows";
  // Marks the open button so that only a redraw from a refreshed state
  // can write its text again.
  js(local(), "document.querySelector('[data-open-label]').textContent = 'stale'; true");
  ASSERT_TRUE(main->close());
  ASSERT_TRUE(run_until([&] { return window("main") == nullptr; }));
  const auto file = settings_file();
  EXPECT_EQ(
      file["window"],
      (nlohmann::json{{"width", 1100.0}, {"height", 750.0}, {"maximized", true}, {"zoom", 1.0}}));
}

TEST_F(PlatformTest, AnotherServersPlatformIsRefusedWhileMainIsOpen) {
  test_platform::TestPlatform other(pki_);
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  // The user is back on the launcher, which "main" hid.
  shell::show_launcher_window(context(), false);

  // The screen saves and activates the second server (its check passes).
  const auto saved =
      await_promise(local().web_view(),
                    "window.__ZEVA__.invoke('save_server', {address: '" + other.base_url() + "'})");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ((*saved)["state"]["active"], other.base_url());

  const auto reply = await_promise(local().web_view(), "window.__ZEVA__.invoke('open_platform')");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), kOtherServer);
  settle(*main);
  EXPECT_EQ(main->web_view().current_url().value_or(""),
            platform_->url("/notara/?zeva_app=notara"));
  EXPECT_EQ(other.request_count("/notara/"), 0u);
}

class AutoOpenTest : public PlatformTest {
 protected:
  void prepare(SavedSettings& saved) override { saved.auto_open = true; }
};

// The typical run: the screen checks the active server, then opens the platform.
TEST_F(AutoOpenTest, StartingWithAutoOpenChecksTheServerAndOpensThePlatform) {
  webview::Window* main = wait_window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_platform_page(*main, "/notara/"));
  // The window was built ahead and its web process started on an empty
  // document: the page is its first and only history entry all the same.
  EXPECT_EQ(js(*main, "history.length"), 1);
  EXPECT_EQ(js(*main, "document.visibilityState"), "visible");
  // One check: the screen took the one start-up began.
  EXPECT_EQ(platform_->request_count("/mobile/setup/"), 1u);
  EXPECT_EQ(local().is_visible().value_or(true), false);
  const auto profile = settings_file()["servers"][0];
  EXPECT_GT(profile["last_ok"].get<uint64_t>(), 0u);
  EXPECT_GT(profile["last_opened"].get<uint64_t>(), 0u);
}

class LateServerTest : public PlatformTest {
 protected:
  void prepare(SavedSettings& saved) override {
    saved.auto_open = true;
    platform_->set_discovery(
        {.service = "zeva-web", .reachable = false, .backend_reachable = false});
  }

  std::string local_status() {
    const auto status = js(local(), "document.querySelector('[data-status]').dataset.status || ''");
    return status.is_string() ? status.get<std::string>() : "";
  }
};

// The automatic opening waits for a server that does not answer; meanwhile a
// link opens a page. When the server is back, the user stays on that page.
TEST_F(LateServerTest, AServerBackLateLeavesThePageALinkOpenedMeanwhile) {
  ASSERT_TRUE(run_until([&] { return local_status() == "down"; })) << local_status();
  ASSERT_EQ(window("main"), nullptr);

  app::handle_deep_link(context(), "zeva-notara://open?path=/agenda/");
  webview::Window* main = window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_platform_page(*main, "/agenda/"));
  js(*main, "window.__marker = 'still here'; true");

  // The server answers again and the network comes back: the screen checks at once.
  platform_->set_discovery({});
  js(local(), "window.dispatchEvent(new Event('online')); true");
  ASSERT_TRUE(run_until([&] { return local_status() == "ok"; })) << local_status();

  // An automatic opening would send "main" to "/notara/".
  EXPECT_FALSE(run_until([&] { return platform_->request_count("/notara/") > 0; }, 3s));
  EXPECT_EQ(js(*main, "[location.pathname, window.__marker]"),
            (nlohmann::json{"/agenda/", "still here"}));
  EXPECT_FALSE(local().is_visible().value_or(true));
}

}  // namespace
}  // namespace platform_e2e
