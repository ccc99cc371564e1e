// The launcher screen's journeys in the real engine, checked against their
// native effects: the settings file, the platform window "main" and the
// visibility of the local window.
#include <gtest/gtest.h>

#include <cstdio>

#include "screen_fixture.h"

namespace screen_test {
namespace {

using webview::gtk::testing::run_until;
using webview::gtk::testing::wait_for_page;

constexpr std::string_view kAutoOpened =
    "ZEVA Notara ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.";
constexpr std::string_view kStartUnreachable =
    "Serveur injoignable : ZEVA Notara affiche la dernière copie de vos séances. Vos notes "
    "partiront à son retour.";
constexpr std::string_view kCloseFirst =
    "Fermez d’abord la fenêtre de la plateforme pour changer de serveur.";
constexpr std::string_view kRefused =
    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.";
constexpr std::string_view kBackendDown =
    "Le Web ZEVA répond, mais son service de données (Backend) est indisponible. Réessayez plus "
    "tard ou travaillez hors connexion.";

// Builds the selector of a drawer row, or of an element inside it: row(u, "[data-use]") gives
// [data-server-list] li[data-url="u"] [data-use].
std::string row(const std::string& url, const std::string& inner = "") {
  return "[data-server-list] li[data-url=\"" + url + "\"]" + (inner.empty() ? "" : " " + inner);
}

// An unanswered visibility query counts as not visible.
bool visible(webview::Window& window) {
  const auto shown = window.is_visible();
  return shown && *shown;
}

TEST_F(ScreenTest, FirstLaunchSavesTheInstitutionServerAndOpensThePlatform) {
  start();
  EXPECT_EQ(view(), "first");
  EXPECT_TRUE(wait_for("document.activeElement === document.querySelector('#first-address')"))
      << "the address field should get the focus";

  // An address that is not HTTPS stops at the first step; nothing is stored.
  type("[data-first-address]", "http://localhost/");
  // A plain http address fails the first diagnostic step and skips the two after it.
  submit("[data-first-form]");
  ASSERT_TRUE(wait_for("document.querySelector('[data-first-diag]').dataset.diagState === 'done'"));
  EXPECT_EQ(js("[...document.querySelectorAll('[data-first-diag] .diag-step')]"
               ".map((n) => n.dataset.step)"),
            json({"fail", "skip", "skip"}));
  EXPECT_EQ(text("[data-first-diag] .diag-summary"),
            "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.");
  // Rejected input never creates the settings file.
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "desktop-settings.json"));
  EXPECT_EQ(view(), "first");

  const std::string address = platform_->address();
  type("[data-first-address]", address);
  type("[data-first-label]", "Ministère — essai");
  submit("[data-first-form]");

  // Saving a valid address both writes the profile and opens the platform window with the app
  // query on its notara path.
  ASSERT_TRUE(wait_for_main()) << "the platform window should open after saving";
  EXPECT_TRUE(wait_for_page(main_window()->web_view(), address + "notara/?zeva_app=notara"));
  ASSERT_TRUE(wait_for("document.body.dataset.view === 'home'"));
  EXPECT_EQ(text("[data-result]"), kAutoOpened);
  EXPECT_EQ(text("[data-open-label]"), "Revenir à la plateforme");
  // The local window hides once the platform is open; run_until polls since hiding is
  // asynchronous.
  EXPECT_TRUE(run_until([&] { return !visible(local()); })) << "the local window should hide";

  const json file = settings_file();
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(file["active"], address);
  ASSERT_EQ(file["servers"].size(), 1u);
  EXPECT_EQ(file["servers"][0]["url"], address);
  EXPECT_EQ(file["servers"][0]["label"], "Ministère — essai");
  // Both timestamps must be set by the successful check and the opening.
  EXPECT_GT(file["servers"][0]["last_ok"].get<uint64_t>(), 0u);
  EXPECT_GT(file["servers"][0]["last_opened"].get<uint64_t>(), 0u);
  // The platform page itself was fetched exactly once, by the main window.
  EXPECT_EQ(platform_->page_requests(), 1);
}

TEST_F(ScreenTest, AutomaticOpeningHappensOncePerRun) {
  const std::string address = platform_->address();
  // One saved profile labelled "Siège", active and set to open automatically.
  save({address, true, {{address, "Siège"}}});
  start();

  ASSERT_TRUE(wait_for_main());
  EXPECT_TRUE(wait_for_page(main_window()->web_view(), address + "notara/?zeva_app=notara"));
  EXPECT_EQ(text("[data-splash-host]"), "Siège");
  EXPECT_TRUE(wait_for("document.querySelector('[data-result]').textContent === " +
                       js_string(kAutoOpened)));
  // Behind the platform the screen waits at home, not on its splash.
  EXPECT_TRUE(wait_for("document.body.dataset.view === 'home'")) << view();
  EXPECT_EQ(text("[data-status-title]"), "Serveur disponible");
  // The once-per-run marker lives in the page's sessionStorage, which a reload keeps.
  EXPECT_EQ(js("sessionStorage.getItem('zeva-notara-desktop-auto')"), "1");
  EXPECT_GT(settings_file()["servers"][0]["last_opened"].get<uint64_t>(), 0u);

  // Reloaded while the platform is open: home, offering to go back to it.
  js("window.__beforeReload = true");
  ASSERT_TRUE(local().web_view().reload());
  ASSERT_TRUE(
      wait_for("!window.__beforeReload && document.body.dataset.view === 'home' && "
               "document.querySelector('[data-status]').dataset.status === 'ok'"));
  EXPECT_EQ(text("[data-open-label]"), "Revenir à la plateforme");

  // Closing the platform brings the screen back; a reload then does not
  // open it again, since the flag lives as long as the window's page.
  ASSERT_TRUE(main_window()->close());
  ASSERT_TRUE(run_until([&] { return main_window() == nullptr; }));
  EXPECT_TRUE(run_until([&] { return visible(local()); }));
  EXPECT_TRUE(
      wait_for("document.querySelector('[data-open-label]').textContent === "
               "'Ouvrir la plateforme'"));
  js("window.__beforeReload = true");
  ASSERT_TRUE(local().web_view().reload());
  ASSERT_TRUE(
      wait_for("!window.__beforeReload && document.body.dataset.view === 'home' && "
               "document.querySelector('[data-status]').dataset.status === 'ok'"));
  // Settling first means any opening command the reloaded page sent has already run, so the
  // absence checked below is final.
  ASSERT_TRUE(settle_commands());
  EXPECT_EQ(main_window(), nullptr);
  // Still the single load from the automatic opening: the second reload opened nothing.
  EXPECT_EQ(platform_->page_requests(), 1);
}

TEST_F(ScreenTest, UnreachableServerNeverOpenedWaitsWithTheOfflineNote) {
  test_https::RefusedPort refused;
  // The active profile has no label and has never been opened, so it must not open while
  // unreachable.
  save({refused.base_url(), true, {{refused.base_url(), ""}}});
  start();

  ASSERT_TRUE(wait_for("document.querySelector('[data-status]').dataset.status === 'down'"));
  // The countdown runs in real time: hold it for the reading (a loaded
  // machine may take more than its first second to get here).
  freeze();
  EXPECT_EQ(view(), "home");
  // The expected title depends on what the engine reports for the network.
  const bool online = js("navigator.onLine") == true;
  EXPECT_EQ(text("[data-status-title]"),
            online ? "Serveur injoignable" : "Ce PC est hors connexion");
  EXPECT_EQ(text("[data-status-detail]"), kRefused);
  // No label: the host with its port names the server.
  EXPECT_EQ(text("[data-active-label]"), "localhost:" + std::to_string(refused.port()));
  // The hint for a server never opened shows, and the offline opening button stays hidden since
  // there is no copy to open.
  EXPECT_FALSE(hidden("[data-offline-hint]"));
  EXPECT_FALSE(hidden("[data-offline-never]"));
  EXPECT_TRUE(hidden("[data-open-offline]"));
  EXPECT_FALSE(hidden("[data-retry-sentence]"));
  // Counting down from 15 seconds, to the retry.
  const int retry_in = js("window.__zevaTestClock.pending().find((t) => t.label === 'retry').inMs");
  EXPECT_GT(retry_in, 10'000);
  EXPECT_LE(retry_in, 15'000);
  // Each tick may come late, never early: the number shown is at least the
  // whole seconds left.
  const std::string shown = text("[data-retry-in]");
  int seconds = 0;
  ASSERT_EQ(std::sscanf(shown.c_str(), "dans %d s", &seconds), 1) << shown;
  EXPECT_EQ(shown, "dans " + std::to_string(seconds) + " s");
  EXPECT_LE(seconds, 15);
  // With 14,200 ms left, (14200 + 999) / 1000 is 15, so together with the check above the display
  // must read exactly "dans 15 s".
  EXPECT_GE(seconds, (retry_in + 999) / 1000);
  js("window.__zevaTestClock.release(), true");
  // The automatic opening stays owed until a check succeeds.
  EXPECT_EQ(snapshot()["autoPending"], true) << "the opening waits for the server";
  ASSERT_TRUE(settle_commands());
  EXPECT_EQ(main_window(), nullptr);

  // The title follows what the browser says of the network.
  js("Object.defineProperty(navigator, 'onLine', {configurable: true, get: () => false});"
     "window.dispatchEvent(new Event('offline')); true");
  // The network text changes on the event itself; the status title only after the recheck.
  EXPECT_EQ(text("[data-net-text]"), "Hors connexion");
  click("[data-recheck]");
  EXPECT_TRUE(
      wait_for("document.querySelector('[data-status-title]').textContent === "
               "'Ce PC est hors connexion'"));
  js("Object.defineProperty(navigator, 'onLine', {configurable: true, get: () => true});"
     "window.dispatchEvent(new Event('online')); true");
  EXPECT_EQ(text("[data-net-text]"), "Réseau disponible");
  EXPECT_TRUE(
      wait_for("document.querySelector('[data-status-title]').textContent === "
               "'Serveur injoignable'"));
}

TEST_F(ScreenTest, UnreachableServerOpenedBeforeOpensTheLastCopy) {
  test_https::RefusedPort refused;
  const uint64_t before = 1'700'000'000;
  // The profile has a latency of 12 ms and was both checked and opened at the same past second, so
  // it has a copy to fall back on.
  save({refused.base_url(), true, {{refused.base_url(), "Préfecture", before, 12, before}}});
  start();

  // A server opened before still opens when unreachable, showing its last copy.
  ASSERT_TRUE(wait_for_main()) << "an unreachable server opened before still opens";
  EXPECT_TRUE(wait_for("document.querySelector('[data-result]').textContent === " +
                       js_string(kStartUnreachable)));
  EXPECT_EQ(view(), "home");
  EXPECT_TRUE(run_until([&] { return !visible(local()); }));
  // Nothing stays owed once the opening has happened.
  EXPECT_EQ(snapshot()["autoPending"], false);
  const json profile = settings_file()["servers"][0];
  EXPECT_GT(profile["last_opened"].get<uint64_t>(), before);
  EXPECT_EQ(profile["last_ok"], before) << "a failed check records nothing";
}

TEST_F(ScreenTest, RetriesAfter15_30_60_60SecondsAndOpensWhenTheServerComesBack) {
  // The server answers, but its discovery document reports the backend down, which the screen
  // shows as degraded.
  platform_->set_health(Health::backend_down);
  const std::string address = platform_->address();
  save({address, true, {{address, "Siège"}}});
  start();

  // Degraded status with a retry scheduled; reused after each check to see the screen back in
  // waiting.
  const std::string degraded_and_waiting =
      "document.querySelector('[data-status]').dataset.status === 'degraded' && "
      "window.__zevaScreen.snapshot().retryPending";
  ASSERT_TRUE(wait_for(degraded_and_waiting));
  EXPECT_EQ(view(), "home");
  EXPECT_EQ(text("[data-status-title]"), "Service de données indisponible");
  EXPECT_EQ(text("[data-status-detail]"), kBackendDown);

  freeze();
  // "Réessayer" checks at once and starts the delays again from 15 s.
  const int first_checks = platform_->discovery_requests();
  click("[data-recheck]");
  ASSERT_TRUE(run_until([&] { return platform_->discovery_requests() == first_checks + 1; }));
  ASSERT_TRUE(wait_for(degraded_and_waiting));

  const std::string retry_in =
      "window.__zevaTestClock.pending().find((t) => t.label === 'retry').inMs";
  // Each pass checks one delay of the schedule, 15, 30, 60 and 60 seconds, on the frozen clock.
  for (const int delay : {15, 30, 60, 60}) {
    SCOPED_TRACE("delay " + std::to_string(delay));
    EXPECT_EQ(js(retry_in), delay * 1000);
    EXPECT_EQ(text("[data-retry-in]"), "dans " + std::to_string(delay) + " s");
    advance(1000ms);
    // One second later the countdown has dropped by one.
    EXPECT_EQ(text("[data-retry-in]"), "dans " + std::to_string(delay - 1) + " s");
    const int checks = platform_->discovery_requests();
    // For delay 15 the clock has now moved 1,000 + 13,999 = 14,999 ms, leaving 1 ms, which still
    // shows as "dans 1 s".
    advance(std::chrono::milliseconds(delay * 1000 - 1001));
    EXPECT_EQ(text("[data-retry-in]"), "dans 1 s");
    // Settling proves no check went out early rather than merely not yet arrived.
    ASSERT_TRUE(settle_commands());
    EXPECT_EQ(platform_->discovery_requests(), checks) << "checked before the delay ran out";
    // The last millisecond fires the retry, and exactly one check follows.
    advance(1ms);
    ASSERT_TRUE(run_until([&] { return platform_->discovery_requests() == checks + 1; }));
    ASSERT_TRUE(wait_for(degraded_and_waiting));
  }
  EXPECT_EQ(main_window(), nullptr);
  EXPECT_EQ(snapshot()["autoPending"], true);

  // The server is back: the next retry succeeds and the wanted opening happens.
  platform_->set_health(Health::ok);
  // Sixty seconds cover the next delay; this time the check succeeds and the owed opening happens.
  advance(60s);
  ASSERT_TRUE(wait_for_main());
  EXPECT_TRUE(wait_for("document.querySelector('[data-result]').textContent === " +
                       js_string(kAutoOpened)));
  // A success puts the retry delay back to 15 s.
  EXPECT_EQ(snapshot()["retryDelay"], 15);
}

TEST_F(ScreenTest, DrawerUsesAndRemovesServers) {
  const std::string address = platform_->address();
  test_https::RefusedPort other_port;
  const std::string other = other_port.base_url();
  // Automatic opening is off; the active server was checked two minutes ago at 42 ms, and the
  // other profile, on a refusing port, has never been checked and has 7 ms stored.
  save({address, false, {{address, "Siège", unix_now() - 120, 42}, {other, "Annexe", 0, 7}}});
  start();
  ASSERT_TRUE(wait_for("document.querySelector('[data-status]').dataset.status === 'ok'"));

  // The platform opened from the menu, then "Connexion serveur…": the screen
  // learns of the platform window only when the user acts in the drawer.
  application_->menu_event("page:home");
  ASSERT_TRUE(wait_for_main());
  application_->menu_event("server");
  ASSERT_TRUE(wait_for("window.__zevaScreen.snapshot().drawerOpen"));
  EXPECT_TRUE(visible(local()));
  EXPECT_EQ(js("document.querySelector('#server-settings').getAttribute('aria-hidden')"), "false");
  EXPECT_EQ(js("document.querySelector('[data-settings-toggle]').getAttribute('aria-expanded')"),
            "true");
  EXPECT_EQ(js("[...document.querySelectorAll('[data-server-list] li')].map((n) => n.dataset.url)"),
            json({address, other}));
  EXPECT_EQ(
      js("document.querySelector(" + js_string(row(address)) + ").hasAttribute('data-active')"),
      true);
  // The active row has no "use" button.
  EXPECT_EQ(js("document.querySelector(" + js_string(row(address, "[data-use]")) + ") === null"),
            true);

  // While the platform is open, another server is refused by the screen.
  click(row(other, "[data-use]"));
  EXPECT_TRUE(wait_for("document.querySelector('[data-result]').textContent === " +
                       js_string(kCloseFirst)));
  ASSERT_TRUE(settle_commands());
  // Settling first makes this a proof that the refused switch wrote nothing.
  EXPECT_EQ(settings_file()["active"], address);

  ASSERT_TRUE(main_window()->close());
  ASSERT_TRUE(run_until([&] { return main_window() == nullptr; }));
  // The screen must have seen the platform close before a switch is allowed.
  ASSERT_TRUE(wait_for("window.__zevaScreen.snapshot().state.platform_open === false"));
  click(row(other, "[data-use]"));
  // The settings file is polled because the switch writes it in the background.
  ASSERT_TRUE(run_until([&] { return settings_file()["active"] == other; }));
  ASSERT_TRUE(wait_for("document.body.dataset.view === 'home' && document.querySelector(" +
                       js_string(row(other)) + ").hasAttribute('data-active')"));
  EXPECT_EQ(text("[data-active-label]"), "Annexe");

  // Removal needs a second click within 3 seconds.
  freeze();
  // A first click only arms the button, showing "?" and a confirmation tooltip.
  click(row(address, "[data-remove]"));
  EXPECT_EQ(text(row(address, "[data-remove]")), "?");
  EXPECT_EQ(js("document.querySelector(" + js_string(row(address, "[data-remove]")) + ").title"),
            "Cliquer de nouveau pour confirmer");
  // After exactly 3,000 ms the button is disarmed and shows the bin again.
  advance(3000ms);
  EXPECT_EQ(text(row(address, "[data-remove]")), "🗑");
  EXPECT_EQ(js("document.querySelector(" + js_string(row(address, "[data-remove]")) +
               ").hasAttribute('data-armed')"),
            false);
  click(row(address, "[data-remove]"));
  // At 2,999 ms it is still armed, so the second click removes the profile.
  advance(2999ms);
  click(row(address, "[data-remove]"));
  ASSERT_TRUE(run_until([&] { return settings_file()["servers"].size() == 1; }));
  EXPECT_EQ(settings_file()["servers"][0]["url"], other);
  ASSERT_TRUE(wait_for("document.querySelectorAll('[data-server-list] li').length === 1"));
  EXPECT_EQ(view(), "home");

  // The last one: back to the welcome view.
  click(row(other, "[data-remove]"));
  click(row(other, "[data-remove]"));
  ASSERT_TRUE(wait_for("document.body.dataset.view === 'first'"));
  EXPECT_EQ(text("[data-server-list] li"), "Aucun serveur enregistré.");
  const json file = settings_file();
  EXPECT_EQ(file["servers"], json::array());
  // With no profile left, the active address is written as an empty string.
  EXPECT_EQ(file["active"], "");
}

// The screen's script is a graph of modules, every one of them embedded and
// served as the page is, under the page's own policy.
TEST_F(ScreenTest, ScriptModulesComeFromTheEmbeddedAssetsUnderThePagePolicy) {
  start();
  // The page loads exactly one script, the module main.js.
  EXPECT_EQ(js("[...document.scripts].map((s) => [s.type, s.getAttribute('src')])"),
            json::array({json::array({"module", "main.js"})}));
  // Walks the import graph breadth-first from main.js, fetching each URL once and following every
  // from '...' specifier, and records status, content type and whether each response carries the
  // same CSP header as index.html.
  const auto served = webview::gtk::testing::await_promise(local().web_view(), R"JS((async () => {
    const policy = (await fetch('index.html')).headers.get('content-security-policy');
    const seen = new Map();
    const queue = [new URL('main.js', location.href).href];
    while (queue.length > 0) {
      const url = queue.shift();
      if (seen.has(url)) continue;
      const response = await fetch(url);
      const text = await response.text();
      seen.set(url, [response.status, response.headers.get('content-type'),
                     response.headers.get('content-security-policy') === policy]);
      for (const m of text.matchAll(/from '([^']+)'/g)) queue.push(new URL(m[1], url).href);
    }
    return [policy !== null, [...seen.entries()]];
  })())JS");
  ASSERT_TRUE(served) << served.error();
  ASSERT_EQ((*served)[0], true) << "the page itself has a policy";
  const json& modules = (*served)[1];
  // The graph must have at least ten modules, which shows the crawl actually followed imports.
  EXPECT_GE(modules.size(), 10u) << modules.dump();
  for (const json& entry : modules) {
    SCOPED_TRACE(entry[0].get<std::string>());
    // Every module is served from the embedded-asset scheme rather than from disk or the network.
    EXPECT_TRUE(entry[0].get<std::string>().starts_with("zeva-local://app/"));
    EXPECT_EQ(entry[1], json({200, "text/javascript; charset=utf-8", true}));
  }
}

// Names, initials and ages as the drawer shows them, at a frozen instant.
TEST_F(ScreenTest, DrawerRowsShowInitialsAndFrenchAges) {
  constexpr uint64_t now = 1'770'724'800;  // 2026-02-10 12:00 UTC
  constexpr uint64_t min = 60, hour = 3600, day = 86400;
  struct Row {
    Profile profile;
    std::string name, initials, meta;
  };
  // The table fixes the edges of the display rules: 59 s still reads as just now, 90 s rounds to 2
  // min, 3,599 s reads 60 min while 3,600 s reads 1 h, 86,399 s reads 24 h, two days switch to a
  // date, a future time reads as just now and zero as never checked.
  const std::vector<Row> rows = {
      {{"https://a.example/", "Ministère de l’Économie", now - 30},
       "Ministère de l’Économie",
       "MD",
       "Vérifié à l’instant"},
      {{"https://b.example/", "  élise   martin dupont ", now - 59},
       "  élise   martin dupont ",
       "ÉM",
       "Vérifié à l’instant"},
      {{"https://c.example/", "Équipe 2", now - min, 120},
       "Équipe 2",
       "É2",
       "Vérifié il y a 1 min · 120 ms"},
      {{"https://d.example/", "", now - 90}, "d.example", "DE", "Vérifié il y a 2 min"},
      {{"https://e.example:8443/", "", now - hour + 1},
       "e.example:8443",
       "EE",
       "Vérifié il y a 60 min"},
      {{"https://f.example/", "o'neil d'arc", now - hour},
       "o'neil d'arc",
       "ON",
       "Vérifié il y a 1 h"},
      {{"https://g.example/", "2024 bilan", now - 3 * hour},
       "2024 bilan",
       "2B",
       "Vérifié il y a 3 h"},
      {{"https://h.example/", "🎉 Fête", now - day + 1}, "🎉 Fête", "F", "Vérifié il y a 24 h"},
      {{"https://i.example/", "« … »", now - 2 * day}, "« … »", "Z", "Vérifié 8 févr. 2026"},
      {{"https://j.example/", "j", now - 200 * day, 5}, "j", "J", "Vérifié 25 juil. 2025 · 5 ms"},
      {{"https://k.example/", "k", now + 500}, "k", "K", "Vérifié à l’instant"},
      {{"https://l.example/", "l", 0}, "l", "L", "Jamais vérifié"},
      {{"https://m.example/", "m", 0, 40}, "m", "M", "Jamais vérifié · 40 ms"},
  };
  test_https::RefusedPort refused;
  // The active profile is labelled "!!!" and never checked, so its initials fall back to Z like
  // the row of punctuation only.
  Saved saved{refused.base_url(), false, {{refused.base_url(), "!!!", 0, 0, 0}}};
  for (const Row& r : rows) saved.servers.push_back(r.profile);
  save(saved);
  start();
  ASSERT_TRUE(wait_for("document.querySelector('[data-status]').dataset.status === 'down'"));
  EXPECT_EQ(text("[data-active-initials]"), "Z");
  EXPECT_EQ(text("[data-active-host]"),
            refused.base_url() + " · dernière connexion réussie : jamais vérifié");

  // The page clock counts milliseconds, so the frozen instant is now times 1,000.
  freeze(static_cast<double>(now) * 1000);
  // The drawer is opened straight through the page's own function, not by a click.
  js("window.showServerSettings(), true");
  const json shown =
      js("[...document.querySelectorAll('[data-server-list] li')].map((li) => ({"
         "  url: li.dataset.url, name: li.querySelector('.server-name').textContent,"
         "  initials: li.querySelector('.avatar').textContent,"
         "  meta: li.querySelector('.server-meta').textContent}))");
  // The active profile comes first, then the table rows in the order they were saved.
  ASSERT_EQ(shown.size(), rows.size() + 1);
  EXPECT_EQ(shown[0]["initials"], "Z");
  EXPECT_EQ(shown[0]["meta"], "Actif · jamais vérifié");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& s = shown[i + 1];
    SCOPED_TRACE(rows[i].profile.url);
    EXPECT_EQ(s["url"], rows[i].profile.url);
    EXPECT_EQ(s["name"], rows[i].name);
    EXPECT_EQ(s["initials"], rows[i].initials);
    EXPECT_EQ(s["meta"], rows[i].meta);
  }
}

}  // namespace
}  // namespace screen_test
