// The offline copy in the real engine: a platform page whose service worker
// kept it while the server answered opens from that copy once the server is
// gone; with no copy, the window shows a French page of its own.
#include "fixture.h"

namespace platform_e2e {
namespace {

class Offline : public PlatformTest {
 protected:
  void configure(webview::gtk::Options& options) override { options.ephemeral = false; }

  // What the window shows, for the failure messages.
  std::string shown_text(webview::Window& window) {
    const auto text = js(window, "document.body ? document.body.innerText : ''");
    return text.is_string() ? text.get<std::string>() : "";
  }

  void serve_with_worker() {
    platform_->serve_offline_worker();
    platform_->set_page_script(std::string(test_platform::kRegisterOfflineWorker));
    platform_->set_title("/notara/", "Mes séances hors connexion");
  }

  // Waits until the page is controlled by its worker and the copy is kept.
  bool worker_ready(webview::Window& window) {
    return run_until(
        [&] {
          return js(window,
                    "!!navigator.serviceWorker.controller && window.__kept === true || "
                    "(caches.has('seances').then(k => { window.__kept = k; }), false)") == true;
        },
        30s);
  }

  // The launcher's check of the unreachable server has ended: its offline
  // choice is offered.
  bool offline_offered() {
    return run_until(
        [&] {
          return js(local(),
                    "!document.querySelector('[data-offline-hint]').hidden && "
                    "!document.querySelector('[data-open-offline]').hidden") == true;
        },
        30s);
  }
};

TEST_F(Offline, ConsultingOfflineOpensThePageTheWorkerKept) {
  serve_with_worker();
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(worker_ready(*main));
  ASSERT_TRUE(main->close());
  ASSERT_TRUE(run_until([&] { return window("main") == nullptr; }));

  platform_.reset();  // the server stops answering
  js(local(), "document.querySelector('[data-recheck]').click(); true");
  ASSERT_TRUE(offline_offered());
  js(local(), "document.querySelector('[data-open-offline]').click(); true");

  main = wait_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(
      run_until([&] { return main->title() == "Mes séances hors connexion — ZEVA Notara"; }, 30s))
      << main->title() << "\n"
      << shown_text(*main);
}

TEST_F(Offline, WithoutACopyAFailedLoadShowsOurPageThatRetriesAndLeadsToTheServers) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  const std::string server = "localhost:" + std::to_string(platform_->port());
  platform_.reset();

  // No worker here: the load fails, and our page takes the engine's place.
  ASSERT_TRUE(main->web_view().load("https://" + server + "/agenda/").has_value());
  ASSERT_TRUE(run_until([&] { return main->title() == "Page indisponible — ZEVA Notara"; }, 30s))
      << main->title() << "\n"
      << shown_text(*main);
  EXPECT_EQ(js(*main, "document.getElementById('zeva-load-failure').textContent"),
            "Le serveur « " + server +
                " » ne répond pas : la connexion n’a pas pu être établie. Vérifiez votre "
                "réseau, ou réessayez dans un instant.");
  EXPECT_EQ(js(*main, "document.documentElement.lang"), "fr");
  // Shown under the address that failed, so that reloading retries it.
  EXPECT_EQ(main->web_view().current_url().value_or(""), "https://" + server + "/agenda/");
  // Nothing of the page runs: no script, whatever its address held.
  EXPECT_EQ(js(*main, "document.scripts.length"), 0);

  // « Changer de serveur » is the settings route: the launcher comes with
  // its servers drawer, and the window keeps its page.
  click(*main, "zeva-change-server");
  EXPECT_TRUE(run_until(
      [&] { return js(local(), "document.body.hasAttribute('data-drawer-open')") == true; }));
  EXPECT_EQ(main->web_view().current_url().value_or(""), "https://" + server + "/agenda/");
}

}  // namespace
}  // namespace platform_e2e

namespace platform_e2e {
namespace {

// A server whose certificate this computer does not trust.
class UntrustedServer : public PlatformTest {
 protected:
  void configure(webview::gtk::Options& options) override { options.trusted_certificates.clear(); }
};

TEST_F(UntrustedServer, ACertificateRefusedGetsOurPageNotTheEngines) {
  ASSERT_TRUE(shell::open_platform_at(context(), "/notara/"));
  webview::Window* main = wait_window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(run_until([&] { return main->title() == "Page indisponible — ZEVA Notara"; }, 30s))
      << main->title();
  EXPECT_EQ(
      js(*main, "document.getElementById('zeva-load-failure').textContent"),
      "La connexion sécurisée avec le serveur « localhost:" + std::to_string(platform_->port()) +
          " » a échoué : son certificat n’est pas reconnu par cet ordinateur.");
  EXPECT_EQ(main->web_view().current_url().value_or(""),
            platform_->url("/notara/?zeva_app=notara"));
}

}  // namespace
}  // namespace platform_e2e
