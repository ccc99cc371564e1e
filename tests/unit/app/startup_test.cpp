// The start-up hook over the fake shell.
#include "app/application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "shell/platform.h"

namespace {

using app_test::FakeEnv;
using test_temp::TempDir;

// Each test gets a fresh temporary config folder, a fake environment and a fake shell app. The
// constructor swaps the application's update hooks for recorders, so tests can assert on checks,
// installs and the delayed start-up check without any network or timer.
struct StartupFixture : testing::Test {
  StartupFixture() {
    // Only the interactive flag of each check is kept: false for the check fired when the start-up
    // delay ends, true for one asked for from the menu.
    application.update_check = [this](shell::Context&, update::Pending&, bool interactive) {
      update_checks.push_back(interactive);
    };
    application.install_update = [this](shell::Context&, update::Pending&) { ++installs; };
    // No timer is armed. The callback is kept in scheduled, so a test decides when, or whether,
    // the delayed check runs.
    application.schedule_startup_check = [this](std::function<void()> start) {
      scheduled.push_back(std::move(start));
    };
  }

  // The Launch takes its environment from env and its config folder from the temporary dir. Tests
  // that need another folder, or a failing lookup, overwrite config_dir on the returned value
  // before start.
  app::Launch launch(std::vector<std::string> args = {}) {
    app::Launch l;
    l.args = std::move(args);
    l.getenv = env.lookup();
    l.config_dir = [this]() -> std::expected<std::filesystem::path, std::string> {
      return dir.path();
    };
    return l;
  }

  // Writes a settings file with one server that is also the active one. The URL is spliced into
  // the JSON unescaped, so it must not hold quotes or backslashes.
  void save_server(std::string url = "https://notes.example.org/") {
    app_test::write_file(dir.path() / "desktop-settings.json",
                         R"({"active": ")" + url + R"(", "servers": [{"url": ")" + url +
                             R"(", "label": "Notes"}]})");
  }

  TempDir dir;
  FakeEnv env;
  // Declared before application, so C++ destroys the application first, while the fake app and the
  // folder still exist.
  fake::FakeApp app;
  app::Application application;
  std::vector<bool> update_checks;
  int installs = 0;
  std::vector<std::function<void()>> scheduled;
};

// After a successful start only the local window exists. It loads the local-scheme page with the
// command bridge and a close handler, and the menu, router and shared state are in place with
// counters at zero and no pending update.
TEST_F(StartupFixture, CreatesTheLocalWindowAndWiresTheShell) {
  ASSERT_TRUE(application.start(app, launch()));

  EXPECT_EQ(app.created_labels, std::vector<std::string>{"settings"});
  fake::FakeWindow* local = app.fake_window("settings");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->spec.url, "zeva-local://app/index.html");
  EXPECT_TRUE(local->spec.command_bridge);
  EXPECT_TRUE(local->close_handler);

  EXPECT_EQ(app.menu.size(), 6u);
  ASSERT_TRUE(app.menu_handler);
  ASSERT_TRUE(app.router);
  for (const char* command : {"desktop_state", "check_active", "open_platform", "save_server"})
    EXPECT_TRUE(app.router->has(command)) << command;

  ASSERT_NE(application.state(), nullptr);
  EXPECT_EQ(application.state()->config_dir, dir.path());
  EXPECT_EQ(application.state()->popup_counter.load(), 0u);
  // The download list is reached through lock(); value() is dereferenced to get the list itself.
  EXPECT_TRUE(application.state()->downloads.lock().value()->empty());
  EXPECT_EQ(application.attention().last_unread.load(), 0);
  EXPECT_FALSE(application.attention().call_active.load());
  EXPECT_FALSE(application.pending().update.has_value());

  // Start-up itself never opens the platform, even with a server saved.
  EXPECT_TRUE(app.processes.empty());
}

// A corrupt settings file and a plain-text server file are both read at start. The folder snapshot
// must still match byte for byte, because what was read stays in memory until something saves it.
TEST_F(StartupFixture, NothingWrittenAtStart) {
  app_test::write_file(dir.path() / "desktop-settings.json", "{broken");
  app_test::write_file(dir.path() / "server-url.txt", "notes.example.org");
  const auto before = app_test::snapshot_dir(dir.path());

  ASSERT_TRUE(application.start(app, launch()));

  EXPECT_EQ(app_test::snapshot_dir(dir.path()), before);
  const settings::Settings s = settings::settings_snapshot(application.state()->settings);
  // The bare host from the text file becomes an https URL with a trailing slash, and the host
  // alone becomes the label.
  EXPECT_EQ(s.active, "https://notes.example.org/");
  ASSERT_EQ(s.servers.size(), 1u);
  EXPECT_EQ(s.servers[0].label, "notes.example.org");
}

TEST_F(StartupFixture, AConfigFolderOpenToOthersIsNarrowedBeforeItIsRead) {
  save_server();
  // Mode 0777 opens the folder to group and others. Start must narrow it to 0700 before reading,
  // yet the saved server is still loaded and no notification is raised.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);

  ASSERT_TRUE(application.start(app, launch()));

  struct stat info {};
  ASSERT_EQ(stat(dir.path().c_str(), &info), 0);
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits that
  // stat adds.
  EXPECT_EQ(info.st_mode & 07777, 0700);
  EXPECT_EQ(settings::settings_snapshot(application.state()->settings).servers.size(), 1u);
  EXPECT_TRUE(app.notifications.empty());
}

// What another account's folder holds may have been planted there: nothing of
// it is read, and the settings live in memory for the run.
TEST_F(StartupFixture, AnotherAccountsConfigFolderIsNeitherReadNorWritten) {
  // Root owns what it makes: its case is a folder given away, holding a
  // server. Anyone else finds the root of the system another account's.
  std::filesystem::path foreign = "/";
  // Under root the folder is created, filled with a server, and handed to a non-root id so that
  // another account owns it. For any other user, "/" already belongs to root, so no setup is
  // needed.
  if (geteuid() == 0) {
    foreign = dir.path() / "given-away";
    std::filesystem::create_directory(foreign);
    app_test::write_file(foreign / "desktop-settings.json",
                         R"({"active": "https://planted.example/", "servers": )"
                         R"([{"url": "https://planted.example/", "label": "Piège"}]})");
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  // The server can only come from ZEVA_APP_URL. The bare host comes out in s.active as an https
  // URL with a trailing slash.
  env.values["ZEVA_APP_URL"] = "notes.example.org";
  app::Launch l = launch();
  l.config_dir = [foreign]() -> std::expected<std::filesystem::path, std::string> {
    return foreign;
  };

  ASSERT_TRUE(application.start(app, std::move(l)));

  const settings::Settings s = settings::settings_snapshot(application.state()->settings);
  EXPECT_EQ(s.active, "https://notes.example.org/") << "only the environment is read";
  // Exactly one notification warns that settings cannot be saved in that folder and will be lost
  // on exit; the folder path is embedded in the text.
  EXPECT_EQ(
      app.notifications,
      (std::vector<std::pair<std::string, std::string>>{
          {"ZEVA Notara",
           "Les réglages (serveurs, préférences) ne peuvent pas être "
           "enregistrés dans « " +
               foreign.string() + " » : ils seront oubliés à la fermeture de ZEVA Notara."}}));
  // Saving into the foreign folder is refused with a fixed message, so the in-memory settings
  // never land there.
  const auto saved = settings::save_settings(foreign, s);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Répertoire de configuration indisponible.");
}

// An error from the config-folder lookup is returned unchanged from start, before any window is
// created and before the delayed check is scheduled.
TEST_F(StartupFixture, ConfigDirectoryFailureStopsStartUp) {
  app::Launch l = launch();
  l.config_dir = []() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected("Dossier personnel introuvable.");
  };

  auto started = application.start(app, std::move(l));

  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Dossier personnel introuvable.");
  EXPECT_TRUE(app.created_labels.empty());
  EXPECT_TRUE(scheduled.empty());
}

// A window-creation failure is also returned as is. Because nothing is scheduled, the delayed
// check must come after the local window is made.
TEST_F(StartupFixture, LocalWindowFailureStopsStartUp) {
  app.fail_create = "Fenêtre refusée";

  auto started = application.start(app, launch());

  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Fenêtre refusée");
  EXPECT_TRUE(scheduled.empty());
}

// The link's path is joined onto the saved server URL, and a zeva_app query is added. The extra
// flag before the link does not stop the link from being found. The platform window is created
// after the local one, which stays hidden.
TEST_F(StartupFixture, LaunchLinkOpensThePlatformAfterTheLocalWindow) {
  save_server();

  ASSERT_TRUE(
      application.start(app, launch({"--new-window", "zeva-notara://open?path=/notara/suivi/"})));

  EXPECT_EQ(app.created_labels, (std::vector<std::string>{"settings", "main"}));
  EXPECT_EQ(app.fake_window("main")->spec.url,
            "https://notes.example.org/notara/suivi/?zeva_app=notara");
  EXPECT_FALSE(app.fake_window("settings")->visible);
}

// With no server saved the link has nothing to open. The local window is sent the refresh script
// instead, and no platform window is created.
TEST_F(StartupFixture, LaunchLinkWithoutServerShowsTheLocalWindow) {
  ASSERT_TRUE(application.start(app, launch({"zeva-notara://open?path=/agenda/"})));

  EXPECT_EQ(app.created_labels, std::vector<std::string>{"settings"});
  EXPECT_EQ(app.fake_window("settings")->view.scripts,
            std::vector<std::string>{std::string(app_test::kRefresh)});
}

// With the automatic opening, the check of the server starts with the
// application and the platform window is built ahead, hidden; the screen
// still decides.
TEST_F(StartupFixture, AutomaticOpeningStartsTheCheckAtStartUp) {
  // The saved file has no auto_open key, yet the check is queued, so automatic opening is on when
  // the key is absent.
  save_server();
  ASSERT_TRUE(application.start(app, launch()));

  // The one queued task is the server check. The platform window is only prepared, not created, so
  // created_labels still holds the local window alone.
  EXPECT_EQ(app.queued_tasks(), 1u);
  EXPECT_EQ(app.created_labels, std::vector<std::string>{"settings"});
  ASSERT_EQ(app.prepared.size(), 1u);
  EXPECT_EQ(app.prepared[0].label, "main");

  // The window the screen then opens is built from the same scripts and
  // bridge, so the backend can take the one built ahead.
  ASSERT_TRUE(shell::open_platform(*application.context(), std::nullopt));
  const webview::WindowSpec& opened = app.fake_window("main")->spec;
  EXPECT_EQ(app.prepared[0].init_scripts, opened.init_scripts);
  EXPECT_EQ(app.prepared[0].command_bridge, opened.command_bridge);
}

// The first file has a server but auto_open set to false; the second has auto_open set to true but
// no server. Neither may queue a task or prepare a window. Scheduling is stubbed to drop the
// callback, and getenv always returns null, so the environment cannot supply a server.
TEST(StartupAutoOpen, NothingStartsEarlyWithoutAutomaticOpeningOrServer) {
  for (const char* file : {R"({"active": "https://notes.example.org/", "auto_open": false,
            "servers": [{"url": "https://notes.example.org/"}]})",
                           R"({"auto_open": true})"}) {
    TempDir dir;
    app_test::write_file(dir.path() / "desktop-settings.json", file);
    fake::FakeApp app;
    app::Application application;
    application.schedule_startup_check = [](std::function<void()>) {};
    app::Launch l;
    l.getenv = [](const char*) -> const char* { return nullptr; };
    l.config_dir = [&]() -> std::expected<std::filesystem::path, std::string> {
      return dir.path();
    };
    ASSERT_TRUE(application.start(app, std::move(l))) << file;
    EXPECT_EQ(app.queued_tasks(), 0u) << file;
    EXPECT_TRUE(app.prepared.empty()) << file;
  }
}

// Start schedules exactly one check and runs none. Firing the kept callback gives a single
// non-interactive check.
TEST_F(StartupFixture, OneSilentCheckWhenTheDelayEnds) {
  ASSERT_TRUE(application.start(app, launch()));
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_TRUE(update_checks.empty());

  scheduled[0]();

  EXPECT_EQ(update_checks, std::vector<bool>{false});
}

// The application is destroyed inside the block while its start-up callback is still held. Firing
// that callback afterwards must not run a check.
TEST(StartupCheck, TimerFiringAfterTheApplicationEndedDoesNothing) {
  TempDir dir;
  fake::FakeApp app;
  std::function<void()> fire;
  int checks = 0;
  {
    app::Application application;
    application.schedule_startup_check = [&](std::function<void()> start) { fire = start; };
    application.update_check = [&](shell::Context&, update::Pending&, bool) { ++checks; };
    app::Launch l;
    l.args = {};
    l.getenv = [](const char*) -> const char* { return nullptr; };
    l.config_dir = [&]() -> std::expected<std::filesystem::path, std::string> {
      return dir.path();
    };
    ASSERT_TRUE(application.start(app, std::move(l)));
  }
  fire();  // must not reach the destroyed application
  // Draining runs any task the callback queued on the fake app. checks stays zero only if none of
  // them reached the update hook.
  app.drain();
  EXPECT_EQ(checks, 0);
}

// The update menu item runs an interactive check, and the server item sends the drawer script to
// the local window. A second launch carrying only the program path then adds a refresh.
TEST_F(StartupFixture, MenuAndSecondLaunchReachTheCore) {
  ASSERT_TRUE(application.start(app, launch()));
  fake::FakeWindow& local = *app.fake_window("settings");

  app.menu_handler("update");
  app.menu_handler("server");
  application.second_launch({"/usr/bin/zeva-notara"}, "/");

  EXPECT_EQ(update_checks, std::vector<bool>{true});
  EXPECT_EQ(local.view.scripts, (std::vector<std::string>{std::string(app_test::kServerDrawer),
                                                          std::string(app_test::kRefresh)}));
}

TEST_F(StartupFixture, InstallRouteOfTheLocalWindowStartsTheInstallation) {
  ASSERT_TRUE(application.start(app, launch()));
  const auto& navigation = app.fake_window("settings")->spec.navigation;

  // The navigation hook refuses the internal install route, so the page does not load it, and
  // calls install_update once in its place.
  EXPECT_FALSE(navigation(*url::Url::parse("zeva-local://app/__zeva_update__/install"),
                          webview::Frame::main, webview::Started::by_user));
  EXPECT_EQ(installs, 1);
}

// Closing the local window while the platform window is open only hides it. Once the platform
// window is closed and destroyed, the local one is shown again, and a second close really closes
// it.
TEST_F(StartupFixture, LocalCloseRefusedWhilePlatformOpen) {
  save_server();
  ASSERT_TRUE(application.start(app, launch()));
  fake::FakeWindow& local = *app.fake_window("settings");

  // The page:home menu item opens the platform window from the saved server.
  app.menu_handler("page:home");
  ASSERT_NE(app.fake_window("main"), nullptr);
  local.visible = true;
  ASSERT_TRUE(local.close());
  EXPECT_FALSE(local.closed);
  EXPECT_FALSE(local.visible);

  app.fake_window("main")->close();
  app.destroy("main");
  EXPECT_TRUE(local.visible);  // the platform's close brought it back
  local.close();
  EXPECT_TRUE(local.closed);
}

// Menu events and second launches that come before start must be ignored.
TEST_F(StartupFixture, EntryPointsBeforeStartDoNothing) {
  application.menu_event("update");
  application.second_launch({"zeva-notara://open?path=/agenda/"}, "/");
  EXPECT_TRUE(update_checks.empty());
  EXPECT_TRUE(app.created_labels.empty());
}

}  // namespace

namespace {

// Start on a fake app with a writable data folder raises no notification. A second application on
// a fake app whose data folder is unwritable gets exactly one notification naming that folder, and
// it still creates its local window.
TEST_F(StartupFixture, PagesOnMemoryOnlyAreToldOnceAndNothingElseIs) {
  ASSERT_TRUE(application.start(app, launch()));
  EXPECT_TRUE(app.notifications.empty()) << "a writable data folder is no news";

  fake::FakeApp memory_only;
  memory_only.unwritable_data = "/home/ana/.local/share/org.zeva.notara.desktop";
  app::Application other;
  // This application has no recorder for the delayed check; the stub simply drops the callback.
  other.schedule_startup_check = [](std::function<void()>) {};
  ASSERT_TRUE(other.start(memory_only, launch()));
  EXPECT_EQ(memory_only.notifications,
            (std::vector<std::pair<std::string, std::string>>{
                {"ZEVA Notara",
                 "Les données des pages (connexion, copie hors connexion) ne peuvent pas être "
                 "enregistrées dans « /home/ana/.local/share/org.zeva.notara.desktop » : elles "
                 "seront oubliées à la fermeture de ZEVA Notara."}}));
  EXPECT_NE(memory_only.fake_window("settings"), nullptr) << "the program runs on";
}

}  // namespace
