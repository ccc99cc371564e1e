// Windows whose page stops or cannot load come back by themselves: kill -9
// of the engine's real web process of a page, and a server that stops and
// answers again on the same port.
#include <set>

#include "fixture.h"
#include "keyboard.h"
#include "web_processes.h"

namespace platform_e2e {
namespace {

using webview::gtk::testing::kill_process;
using webview::gtk::testing::web_processes;

class PageRecovery : public PlatformTest {
 protected:
  void configure(webview::gtk::Options& options) override {
    // The failure page's retries after 150 ms, 300 ms, then every 600 ms.
    options.failure_retry_scale = 0.01;
  }

  void SetUp() override {
    PlatformTest::SetUp();
    if (HasFatalFailure()) return;
    // Only the launcher shows a page yet.
    ASSERT_TRUE(run_until([&] { return web_processes().size() == 1; }));
    launcher_process_ = *web_processes().begin();
  }

  // The platform window on the failure page of /agenda/, its server gone;
  // the port it answered on, for a server that comes back.
  uint16_t fail_agenda(webview::Window& main) {
    const uint16_t port = platform_->port();
    const std::string agenda = platform_->url("/agenda/");
    platform_.reset();
    EXPECT_TRUE(main.web_view().load(agenda));
    EXPECT_TRUE(shows_title(main, "Page indisponible — ZEVA Notara")) << main.title();
    return port;
  }

  // The web process of the platform window: the one that is not the
  // launcher's.
  pid_t platform_process() {
    std::set<pid_t> others;
    EXPECT_TRUE(run_until([&] {
      others = web_processes();
      others.erase(launcher_process_);
      return others.size() == 1;
    })) << others.size();
    return others.empty() ? 0 : *others.begin();
  }

  // The launcher's process, which changes once it was killed.
  pid_t launcher_process(const std::set<pid_t>& not_these) {
    std::set<pid_t> found;
    EXPECT_TRUE(run_until([&] {
      found = web_processes();
      for (pid_t pid : not_these) found.erase(pid);
      return found.size() == 1;
    })) << found.size();
    return found.empty() ? 0 : *found.begin();
  }

  static void kill_now(pid_t pid) { ASSERT_TRUE(kill_process(pid)) << pid; }

  // Marks the document shown: a page loaded since has no mark.
  void mark(webview::Window& window) { ASSERT_EQ(js(window, "window.__mark = true"), true); }

  bool fresh_platform_page(webview::Window& window, std::string_view path) {
    return run_until(
        [&] {
          const auto state = js(window,
                                "[location.pathname, Array.isArray(window.__log) && "
                                "window.__log.indexOf('load') >= 0, window.__mark === undefined]");
          return state == nlohmann::json::array({path, true, true});
        },
        60s);
  }

  bool fresh_launcher() {
    return run_until(
        [&] {
          const auto state = js(local(),
                                "[location.href, document.body && document.body.dataset.view || "
                                "'', window.__mark === undefined]");
          return state.is_array() && state[0] == "zeva-local://app/index.html" && state[1] != "" &&
                 state[1] != "loading" && state[2] == true;
        },
        60s);
  }

  bool shows_title(webview::Window& window, std::string_view title) {
    return run_until([&] { return window.title() == title; }, 60s);
  }

  void press_ctrl_r(webview::Window& window) {
    ASSERT_TRUE(
        webview::gtk::testing::press_key(window, GDK_KEY_r, GdkModifierType(GDK_CONTROL_MASK)));
  }

  std::string server() const { return "localhost:" + std::to_string(platform_->port()); }

  pid_t launcher_process_ = 0;
};

TEST_F(PageRecovery, AKilledPageComesBackOnceThenShowsTheStoppedPageAndCtrlRReloadsIt) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);

  // A first end: the page is loaded again by itself.
  mark(*main);
  kill_now(platform_process());
  ASSERT_TRUE(fresh_platform_page(*main, "/notara/"));

  // A second one within 30 s: no reload loop, our page with the two ways on,
  // under the page's address.
  kill_now(platform_process());
  ASSERT_TRUE(shows_title(*main, "La page s’est arrêtée — ZEVA Notara")) << main->title();
  EXPECT_EQ(js(*main, "document.getElementById('zeva-page-stopped').textContent"),
            "La page du serveur « " + server() +
                " » s’est arrêtée de façon inattendue. Ce qui n’était pas encore enregistré "
                "a pu être perdu.");
  EXPECT_EQ(js(*main,
               "['zeva-reload', 'zeva-change-server'].map(id => "
               "document.getElementById(id).textContent)"),
            nlohmann::json::array({"Recharger", "Changer de serveur"}));
  EXPECT_EQ(main->web_view().current_url().value_or(""),
            platform_->url("/notara/?zeva_app=notara"));

  // Ctrl+R reloads through the engine: the platform page again, whole.
  press_ctrl_r(*main);
  ASSERT_TRUE(fresh_platform_page(*main, "/notara/"));
  // And on a live page.
  mark(*main);
  press_ctrl_r(*main);
  EXPECT_TRUE(fresh_platform_page(*main, "/notara/"));
}

TEST_F(PageRecovery, TheLauncherReloadsItsScreenAndStopsOnALoop) {
  std::set<pid_t> killed;
  pid_t process = launcher_process_;
  // It holds nothing of the user's: three ends in a row come back by themselves.
  for (int end = 1; end <= 3; ++end) {
    SCOPED_TRACE(end);
    mark(local());
    kill_now(process);
    killed.insert(process);
    ASSERT_TRUE(fresh_launcher());
    process = launcher_process(killed);
  }
  // A fourth within two minutes: its own page, which leads back.
  kill_now(process);
  ASSERT_TRUE(run_until(
      [&] { return js(local(), "!!document.getElementById('zeva-page-stopped')") == true; }, 60s));
  EXPECT_EQ(js(local(), "document.querySelector('h1').textContent"),
            "L’écran d’accueil s’est arrêté");
  click(local(), "zeva-reload");
  ASSERT_TRUE(fresh_launcher());
  // Its commands answer again.
  EXPECT_EQ(await_promise(local().web_view(),
                          "window.__ZEVA__.invoke('desktop_state').then(s => s.active)")
                .value_or(nullptr),
            platform_->base_url());
}

TEST_F(PageRecovery, TheFailurePageReloadsByItselfOnceTheServerAnswersAgain) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  const uint16_t port = fail_agenda(*main);
  if (HasFailure()) return;
  EXPECT_EQ(js(*main, "document.getElementById('zeva-load-retry').textContent"),
            "La page se rechargera d’elle-même dès que le serveur répondra.");
  EXPECT_EQ(js(*main, "document.getElementById('zeva-retry').textContent"), "Réessayer");

  // Back on the same port: the next retry finds it, nobody clicks.
  platform_ = std::make_unique<test_platform::TestPlatform>(pki_, port);
  ASSERT_TRUE(wait_platform_page(*main, "/agenda/"));
  // The retries took the failure page's place: one entry per page in the
  // history, as if the first load had worked.
  EXPECT_EQ(js(*main, "history.length"), 2);
}

// Retries far apart: only a network change can bring the page back in time.
class FailurePageOnNetworkChange : public PageRecovery {
 protected:
  void configure(webview::gtk::Options& options) override { options.failure_retry_scale = 1000; }
};

TEST_F(FailurePageOnNetworkChange, RetriesAtOnce) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  const uint16_t port = fail_agenda(*main);
  if (HasFailure()) return;

  platform_ = std::make_unique<test_platform::TestPlatform>(pki_, port);
  // What the system's network monitor tells every listener when a network
  // comes up.
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  EXPECT_TRUE(wait_platform_page(*main, "/agenda/"));
}

}  // namespace
}  // namespace platform_e2e
