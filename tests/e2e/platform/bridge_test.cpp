// The command bridge in the real engine: the local screen reaches the
// commands; platform pages and popups have no way to them at all.
#include "fixture.h"

namespace platform_e2e {
namespace {

std::string invoke(std::string_view command, const nlohmann::json& args) {
  return "window.__ZEVA__.invoke('" + std::string(command) + "', " + args.dump() + ")";
}

TEST_F(PlatformTest, LocalScreenGetsTheDesktopStateThroughTheBridge) {
  const auto state = await_promise(local().web_view(), invoke("desktop_state", {}));
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->size(), 6u);
  EXPECT_EQ((*state)["active"], platform_->base_url());
  EXPECT_EQ((*state)["auto_open"], false);
  EXPECT_EQ((*state)["version"], "1.0.0");
  EXPECT_EQ((*state)["os"], "Linux");
  EXPECT_EQ((*state)["platform_open"], false);
  ASSERT_EQ((*state)["servers"].size(), 1u);
  EXPECT_EQ((*state)["servers"][0]["url"], platform_->base_url());
  EXPECT_EQ((*state)["servers"][0]["label"], "Plateforme de test");
}

TEST_F(PlatformTest, LocalScreenProbesServersThroughTheBridge) {
  // A server whose certificate comes from an authority nobody trusts here.
  const auto stranger_dir = dir_.path() / "stranger";
  std::filesystem::create_directories(stranger_dir);
  const auto stranger_pki = test_https::TestPki::create(stranger_dir, "stranger");
  test_platform::TestPlatform stranger(stranger_pki);
  test_platform::TestPlatform degraded(pki_);
  degraded.set_discovery({.backend_reachable = false});

  struct Case {
    std::string address;
    nlohmann::json flags;  // address_ok, web_ok, backend_ok
    std::string message;   // empty: the success sentence with the latency
  };
  const std::vector<Case> cases{
      {platform_->base_url(), {true, true, true}, ""},
      {degraded.base_url(),
       {true, true, false},
       "Le Web ZEVA répond, mais son service de données (Backend) est indisponible. Réessayez "
       "plus tard ou travaillez hors connexion."},
      // Certificate checks fail while the connection is being established.
      {stranger.base_url(),
       {true, false, false},
       "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet."},
      {"http://x",
       {false, false, false},
       "Utilisez une adresse HTTPS sans identifiant, paramètre "
       "ni fragment."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.address);
    const auto diagnostic =
        await_promise(local().web_view(), invoke("probe_server", {{"address", test.address}}));
    ASSERT_TRUE(diagnostic) << diagnostic.error();
    EXPECT_EQ(diagnostic->size(), 6u);
    EXPECT_EQ((*diagnostic)["url"], test.address);
    EXPECT_EQ((nlohmann::json{(*diagnostic)["address_ok"], (*diagnostic)["web_ok"],
                              (*diagnostic)["backend_ok"]}),
              test.flags);
    const std::string expected =
        test.message.empty()
            ? "Connexion vérifiée en " +
                  std::to_string((*diagnostic)["latency_ms"].get<uint64_t>()) + " ms."
            : test.message;
    EXPECT_EQ((*diagnostic)["message"], expected);
  }
  // Probing stores nothing.
  EXPECT_EQ(settings_file()["servers"].size(), 1u);
  EXPECT_EQ(degraded.request_count("/mobile/setup/"), 1u);

  // An argument of the wrong type is refused by the shell before the command.
  const auto refused = await_promise(local().web_view(), invoke("probe_server", {{"address", 3}}));
  EXPECT_FALSE(refused);
}

TEST_F(PlatformTest, PlatformPagesAndPopupsHaveNoWayToTheCommands) {
  webview::Window* main = open_main();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(js(*main, "__platform.open('/agenda/')"), true);
  webview::Window* popup = wait_window("popup-1");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(wait_platform_page(*popup, "/agenda/"));

  const std::string probe =
      "[typeof window.__ZEVA__,"
      " !!(window.webkit && window.webkit.messageHandlers &&"
      "    window.webkit.messageHandlers.zevaCommand),"
      " !!(window.webkit && window.webkit.messageHandlers &&"
      "    Object.keys(window.webkit.messageHandlers).length)]";
  for (webview::Window* window : {main, popup}) {
    SCOPED_TRACE(window->label());
    EXPECT_EQ(js(*window, probe), (nlohmann::json{"undefined", false, false}));
  }
  // The local screen still has both.
  EXPECT_EQ(js(local(), probe), (nlohmann::json{"object", true, false}));
}

TEST_F(PlatformTest, LauncherWindowLoadsNothingButItsOwnScreen) {
  const auto screen = local().web_view().current_url();
  ASSERT_TRUE(screen && screen->starts_with("zeva-local://app/")) << screen.value_or("");
  const std::string port = std::to_string(platform_->port());
  // A link dropped on the window reaches the engine as such a load.
  const std::vector<std::string> targets{
      "http://zeva-local.localhost:" + port + "/notara/",
      "https://zeva-local.localhost:" + port + "/notara/",
      platform_->base_url() + "notara/",
  };
  webview::gtk::testing::DebugMessages messages;
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    (void)local().web_view().load(target);
    // The view shows the request it was given until the engine has decided
    // it, then the page it kept.
    ASSERT_TRUE(messages.wait_for(messages.navigation("settings", target, false)));
    EXPECT_TRUE(run_until([&] { return local().web_view().current_url() == screen; }))
        << local().web_view().current_url().value_or("");
  }
  EXPECT_EQ(platform_->request_count("/notara/"), 0u);
  // Still the launcher, with its commands.
  const auto state = await_promise(local().web_view(), invoke("desktop_state", {}));
  EXPECT_TRUE(state) << state.error();
}

}  // namespace
}  // namespace platform_e2e
