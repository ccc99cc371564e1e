// The update banner in the real engine: shown as text, dismissed, replaced,
// and its accept button leading through the window's navigation handler to a
// real installation into a temporary folder.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/application.h"
#include "dialogs.h"
#include "harness.h"
#include "https_server.h"
#include "keyboard.h"
#include "package_tools.h"
#include "shell/platform.h"
#include "test_platform.h"
#include "update/check.h"
#include "update/install.h"
#include "update/notice.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webview::gtk::testing::eval_json;
using webview::gtk::testing::message_dialog_over;
using webview::gtk::testing::native_view;
using webview::gtk::testing::press_key;
using webview::gtk::testing::run_for;
using webview::gtk::testing::run_until;
using webview::gtk::testing::type_text;
using webview::gtk::testing::wait_for_page;

// A script expression that yields the banner element, or null while the page has none; banner()
// passes it as the argument of a function called at once, and the click scripts append a query to
// it.
constexpr const char* kBanner = "document.getElementById('zeva-update-banner')";

// Each test gets a temporary install folder holding an "old program", a platform server, an update
// server that answers with a signed manifest and package, a settings file, and an application
// whose update hooks point at all of these.
class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the PKI comes before both servers that use it, and the update server
    // comes before manifest_ because the manifest embeds that server's address. The handlers read
    // manifest_ and package_ only when a request arrives, so filling manifest_ after the server
    // exists is enough.
    const fs::path root = dir_.path();
    fs::create_directories(root / "pki");
    fs::create_directories(root / "config");
    fs::create_directories(install_ / "bin");
    // The installed program reads "old program" and the package writes "new program", so reading
    // this file tells whether an installation ran.
    update_test::write_file(install_ / "bin" / "zeva-notara", "old program");
    update_test::write_file(install_ / ".zeva-notara-installation", "org.zeva.notara.desktop\n");
    pki_ = test_https::TestPki::create(root / "pki", "update");
    platform_ = std::make_unique<test_platform::TestPlatform>(pki_);
    update_server_ = std::make_unique<test_https::HttpsServer>(pki_, [this](httplib::Server& http) {
      // The pattern matches every path under the notara route, so any version the application
      // sends gets the same manifest.
      http.Get("/api/v1/apps/updates/notara/.*",
               [this](const httplib::Request&, httplib::Response& response) {
                 response.set_content(manifest_, "application/json");
               });
      http.Get("/paquet.tar.gz", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(package_, "application/gzip");
      });
    });
    // The signature is made with key_ over the exact package bytes, and check.service.public_key
    // is that same key's public half; the check can only accept the package when both come from
    // key_.
    manifest_ = R"({"version":"1.2.0","notes":"Corrections.","url":")" +
                update_server_->base_url() + R"(paquet.tar.gz","signature":")" +
                key_.sign(package_) + "\"}";

    // A single saved server, already active, with auto_open false, so the platform window appears
    // only when a test calls open_main().
    nlohmann::ordered_json settings = {{"version", 1},
                                       {"active", platform_->base_url()},
                                       {"auto_open", false},
                                       {"servers",
                                        {{{"url", platform_->base_url()},
                                          {"label", "Plateforme de test"},
                                          {"last_ok", 0},
                                          {"last_latency_ms", 0},
                                          {"last_opened", 0}}}}};
    // The file is written before start() so that the application reads it through
    // launch.config_dir.
    std::ofstream(root / "config" / "desktop-settings.json") << settings.dump(2);

    auto options = webview::gtk::testing::test_options(dir_, "update");
    // The backend accepts the test server certificate for localhost, so the HTTPS pages of both
    // test servers load.
    options.trusted_certificates.push_back({"localhost", pki_.server_cert});
    backend_ = webview::gtk::testing::make_backend(std::move(options));
    ASSERT_NE(backend_, nullptr);

    // The application's own entries, aimed at the test servers and folders.
    update::CheckOptions check;
    check.update_server = update_server_->base_url();
    check.service.ca_file = pki_.ca_cert.string();
    check.service.public_key = key_.public_key();
    check.service.program = install_ / "bin" / "zeva-notara";
    // Restarts are recorded, not carried out. restarts() reads the list under the same mutex.
    check.service.restart = [this](update::Restart restart) {
      std::lock_guard lock(mutex_);
      restarts_.push_back(std::move(restart));
    };
    // The start-up check is disabled, so a manifest is requested only when a test asks for one,
    // for example through menu_event("update").
    application_.schedule_startup_check = [](std::function<void()>) {};
    // The lambda holds its own copy of check, so every check, interactive or not, goes to the test
    // update server with the test CA and key.
    application_.update_check = [check](shell::Context& context, update::Pending& pending,
                                        bool interactive) {
      update::start_update_check_with(context, pending, interactive, check);
    };
    // The counter goes up before the real installation is called, so a test can see that an accept
    // reached this point even when there is nothing to install.
    application_.install_update = [this](shell::Context& context, update::Pending& pending) {
      ++installs_;
      update::install_pending_update(context, pending);
    };

    app::Launch launch;
    // Every environment lookup returns null, so nothing set in the runner's environment changes
    // the launch.
    launch.getenv = [](const char*) -> const char* { return nullptr; };
    launch.config_dir = [dir = root / "config"]() -> std::expected<fs::path, std::string> {
      return dir;
    };
    launch.local_options.client.ca_file = pki_.ca_cert.string();
    launch.local_options.open_server = "";
    auto started = application_.start(*backend_, std::move(launch));
    ASSERT_TRUE(started) << started.error();
    // No test starts before the local screen has loaded.
    ASSERT_TRUE(wait_for_page(local().web_view(), "zeva-local://app/index.html"));
  }

  // The application shuts down before its backend is released. The short run lets queued callbacks
  // drain, and the platform server goes last, after the windows that load from it.
  void TearDown() override {
    application_.shutdown();
    backend_.reset();
    run_for(50ms);
    platform_.reset();
  }

  // The local window carries the label "settings". The reference assumes that window exists, which
  // SetUp has checked.
  webview::Window& local() { return *backend_->window("settings"); }

  webview::Window* open_main() {
    auto opened = shell::open_platform_at(*application_.context(), "/notara/");
    EXPECT_TRUE(opened) << (opened ? "" : opened.error());
    webview::Window* main = nullptr;
    // The assignment inside the predicate keeps the window it found. If the wait times out, main
    // stays null and the caller gets nullptr.
    run_until([&] { return (main = backend_->window("main")) != nullptr; });
    if (!main) return nullptr;
    EXPECT_TRUE(run_until([&] {
      return js(*main, "location.pathname + ' ' + document.readyState") == "/notara/ complete";
    }));
    // Local window hidden, so that the platform window gets the notices.
    EXPECT_TRUE(run_until([&] { return !local().is_visible().value_or(true); }));
    return main;
  }

  nlohmann::json js(webview::Window& window, const std::string& script) {
    return eval_json(window.web_view(), script);
  }

  // The banner as the page shows it; null while there is none.
  nlohmann::json banner(webview::Window& window) {
    // Sums the banner up as JSON. count exposes duplicate banners, markup counts <b> elements so
    // that text shown literally gives 0, and buttons lists each button's label, type and disabled
    // flag.
    return js(window, std::string("(function(b){ if (!b) return null; return {") +
                          "count: document.querySelectorAll('#zeva-update-banner').length," +
                          "role: b.getAttribute('role'), live: b.getAttribute('aria-live')," +
                          "title: b.querySelector('strong').textContent," +
                          "text: b.children[1].textContent," +
                          "markup: b.querySelectorAll('b').length," +
                          "position: getComputedStyle(b).position," +
                          "wrap: getComputedStyle(b.children[1]).whiteSpace," +
                          "buttons: Array.from(b.querySelectorAll('button')).map(" +
                          "x => [x.textContent, x.type, x.disabled])};})(" + kBanner + ")");
  }

  bool wait_banner(webview::Window& window) {
    return run_until([&] { return !banner(window).is_null(); });
  }

  std::size_t restarts() {
    std::lock_guard lock(mutex_);
    return restarts_.size();
  }

  test_temp::TempDir dir_;
  // This line depends on dir_ being declared, and so built, before install_ and key_.
  fs::path install_ = dir_.path() / "opt" / "zeva-notara";
  test_https::TestPki pki_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
  update_test::SigningKey key_{dir_.path() / "key"};
  // The package carries the same installation marker as the folder set up in SetUp, plus the new
  // program with mode 0755.
  const std::string package_ = update_test::make_tar_gz(
      {update_test::Entry::file(".zeva-notara-installation", "org.zeva.notara.desktop\n"),
       update_test::Entry::file("bin/zeva-notara", "new program", 0755)});
  std::string manifest_;
  std::unique_ptr<test_https::HttpsServer> update_server_;
  std::unique_ptr<webview::gtk::Backend> backend_;
  app::Application application_;
  // Atomic, so the hook can increment it while the test's polls read it without taking a lock.
  std::atomic<int> installs_{0};
  std::mutex mutex_;
  std::vector<update::Restart> restarts_;
};

TEST_F(BannerTest, TextStaysTextAndLaterRemovesTheBanner) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  // The angle brackets in the title and the text must come out as characters, never as elements.
  update::show_notice(*backend_, "Titre <i>", "ligne 1\n<b>ligne 2</b>", "Mettre à jour");
  ASSERT_TRUE(wait_banner(*main));
  EXPECT_EQ(banner(*main),
            (nlohmann::json{
                {"count", 1},
                {"role", "alertdialog"},
                {"live", "assertive"},
                {"title", "Titre <i>"},
                {"text", "ligne 1\n<b>ligne 2</b>"},
                {"markup", 0},
                {"position", "fixed"},
                {"wrap", "pre-wrap"},
                {"buttons", {{"Plus tard", "button", false}, {"Mettre à jour", "button", false}}},
            }));

  // The first button, "Plus tard", only removes the banner; installs_ staying 0 shows it never
  // reached installation.
  js(*main, std::string(kBanner) + ".querySelector('button').click(); true");
  EXPECT_TRUE(run_until([&] { return banner(*main).is_null(); }));
  EXPECT_EQ(installs_, 0);
}

TEST_F(BannerTest, NewestNoticeReplacesTheOldOneAndCloseLeavesAfterTwentySeconds) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  // The page's timers, held by the test.
  js(*main,
     "window.__timers = []; window.setTimeout = (f, ms) => { __timers.push({f, ms}); "
     "return __timers.length; }; true");
  update::show_notice(*backend_, "Premier", "a", "Mettre à jour");
  // The second notice has no accept label, so it gets only "Fermer"; count 1 shows it replaced the
  // first banner rather than stacking under it.
  update::show_notice(*backend_, "Second", "b");
  ASSERT_TRUE(run_until([&] {
    const auto shown = banner(*main);
    return !shown.is_null() && shown["title"] == "Second";
  }));
  const auto shown = banner(*main);
  EXPECT_EQ(shown["count"], 1);
  EXPECT_EQ(shown["buttons"], (nlohmann::json{{"Fermer", "button", false}}));
  // One removal timer, of the notice without accept label.
  EXPECT_EQ(js(*main, "__timers.map(t => t.ms)"), (nlohmann::json{20000}));
  // Running the captured callback stands in for the twenty seconds passing.
  js(*main, "__timers[0].f(); true");
  EXPECT_TRUE(banner(*main).is_null());
}

TEST_F(BannerTest, AcceptedUpdateIsInstalledThroughThePlatformWindow) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  js(*main, "window.__marker = 'still here'; true");

  // The same path as the menu's update item: an interactive check against the test update server.
  application_.menu_event("update");
  ASSERT_TRUE(wait_banner(*main));
  const auto shown = banner(*main);
  EXPECT_EQ(shown["title"], "Mise à jour de ZEVA Notara");
  EXPECT_EQ(shown["text"],
            "Version 1.2.0 disponible (vous utilisez la 1.1.0).\nCorrections.\n"
            "Vos documents et vos réglages sont conservés.");

  // The second button accepts. The marker still being there shows the page was not navigated, and
  // the zero request count shows the platform server was never asked to install.
  js(*main, std::string(kBanner) + ".querySelectorAll('button')[1].click(); true");
  // One recorded restart means the package was downloaded, verified and written, and the restart
  // hook was called.
  ASSERT_TRUE(run_until([&] { return restarts() == 1; }));
  EXPECT_EQ(installs_, 1);
  EXPECT_EQ(update_test::read_file(install_ / "bin" / "zeva-notara"), "new program");
  EXPECT_EQ(platform_->request_count("/__zeva_update__/install"), 0u);
  EXPECT_EQ(js(*main, "[location.pathname, window.__marker]"),
            (nlohmann::json{"/notara/", "still here"}));
  // The progress notice took the banner's place.
  ASSERT_TRUE(run_until([&] {
    const auto now = banner(*main);
    return !now.is_null() && now["buttons"].size() == 1;
  }));
  EXPECT_EQ(banner(*main)["text"],
            "Téléchargement et vérification en cours… L'application redémarrera toute seule.");
}

TEST_F(BannerTest, AcceptInTheLocalWindowStartsTheInstallationThere) {
  // Nothing pending: the installation ends at once, and the button stays as it is.
  update::show_notice(*backend_, "Mise à jour de ZEVA Notara", "Version 9.9.9", "Mettre à jour");
  ASSERT_TRUE(wait_banner(local()));
  js(local(), std::string(kBanner) + ".querySelectorAll('button')[1].click(); true");
  ASSERT_TRUE(run_until([&] { return installs_ == 1; }));
  // The installation, a background task, has ended and what it posted to
  // the windows has run.
  ASSERT_TRUE(backend_->finish_tasks(20s));
  ASSERT_TRUE(webview::gtk::testing::flush_gui(*backend_));
  EXPECT_EQ(js(local(), "location.href"), "zeva-local://app/index.html");
  EXPECT_EQ(banner(local())["buttons"],
            (nlohmann::json{{"Plus tard", "button", false}, {"Préparation…", "button", true}}));
  EXPECT_EQ(restarts(), 0u);
}

}  // namespace

namespace {

TEST_F(BannerTest, AcceptingAsksThePageThatHoldsTextAndStayingKeepsTheOffer) {
  // A field that asks to stay while it holds text.
  platform_->set_page_script(
      "addEventListener('DOMContentLoaded', () => {"
      "  const notes = document.createElement('textarea'); notes.id = 'notes';"
      "  document.body.prepend(notes); notes.focus(); });"
      "addEventListener('beforeunload', e => {"
      "  if (document.getElementById('notes').value) { e.preventDefault(); e.returnValue = 'x'; }"
      "});");
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  // The keyboard focus goes to the web view, so the typed keys reach the textarea the page script
  // focused.
  gtk_widget_grab_focus(GTK_WIDGET(native_view(*main)));
  ASSERT_TRUE(type_text(*main, "points a revoir"));
  ASSERT_TRUE(run_until(
      [&] { return js(*main, "document.getElementById('notes').value") == "points a revoir"; }));
  application_.menu_event("update");
  ASSERT_TRUE(wait_banner(*main));
  const std::string accept = std::string(kBanner) + ".querySelectorAll('button')[1].click(); true";

  // The restart would end the page: it is asked first, and staying cancels
  // the update with its offer still there.
  js(*main, accept);
  GtkWindow* question = nullptr;
  // Polls until the engine shows its leave-page question over the platform window.
  ASSERT_TRUE(run_until([&] { return (question = message_dialog_over(*main)) != nullptr; }));
  // Escape answers "stay". The banner must return to its original two enabled buttons, with
  // nothing installed and the typed text kept.
  ASSERT_TRUE(press_key(question, GDK_KEY_Escape));
  ASSERT_TRUE(run_until([&] {
    return banner(*main)["buttons"] ==
           nlohmann::json{{"Plus tard", "button", false}, {"Mettre à jour", "button", false}};
  })) << banner(*main).dump();
  EXPECT_EQ(installs_, 0);
  EXPECT_EQ(restarts(), 0u);
  EXPECT_EQ(update_test::read_file(install_ / "bin" / "zeva-notara"), "old program");
  EXPECT_EQ(js(*main, "[location.pathname, document.getElementById('notes').value]"),
            (nlohmann::json{"/notara/", "points a revoir"}));

  // Accepted again and left: installed and restarted as before.
  js(*main, accept);
  ASSERT_TRUE(run_until([&] { return (question = message_dialog_over(*main)) != nullptr; }));
  // Return answers "leave", and the flow then matches the accepted update test: one installation
  // and one restart.
  ASSERT_TRUE(press_key(question, GDK_KEY_Return));
  ASSERT_TRUE(run_until([&] { return restarts() == 1; }));
  EXPECT_EQ(installs_, 1);
  EXPECT_EQ(update_test::read_file(install_ / "bin" / "zeva-notara"), "new program");
}

}  // namespace
