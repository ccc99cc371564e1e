// The real program on the virtual display: start, second launch, lifecycle
// and the fatal start-up error.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace {

using app_e2e::AppE2E;
using app_e2e::kBinary;
using app_e2e::kLauncherSize;
using app_e2e::kMainSize;
using app_e2e::kTitle;
using test_process::Env;
using test_process::Process;
using test_process::wait_until;
using namespace std::chrono_literals;

const std::string kFatal = "Erreur pendant l’exécution de l’application ZEVA dédiée: ";

TEST_F(AppE2E, StartsWithItsLocalWindowAndWritesNothing) {
  auto app = launch();

  const Window local = single_shown_window(*app);
  ASSERT_NE(local, 0u);
  EXPECT_EQ(display_.viewable(app->pid(), kTitle), std::vector<Window>{local});
  EXPECT_EQ(display_.size(local), kLauncherSize);

  EXPECT_TRUE(app->running());
  // Start-up and the local screen's first requests write no settings.
  EXPECT_TRUE(std::filesystem::is_empty(config_dir()));
}

TEST_F(AppE2E, TheOpenFileLimitIsRaisedToTheHardLimit) {
  rlimit inherited{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &inherited), 0);
  // Started with a soft limit below the hard one, as desktop sessions do.
  rlimit lowered = inherited;
  lowered.rlim_cur = std::min<rlim_t>(256, inherited.rlim_max / 2);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  auto app = launch();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &inherited), 0);
  ASSERT_NE(single_shown_window(*app), 0u);

  std::ifstream limits("/proc/" + std::to_string(app->pid()) + "/limits");
  std::string line;
  while (std::getline(limits, line) && !line.starts_with("Max open files")) {
  }
  std::istringstream fields(line.substr(std::string_view("Max open files").size()));
  std::string soft;
  std::string hard;
  fields >> soft >> hard;
  const std::string expected =
      inherited.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(inherited.rlim_max);
  EXPECT_EQ(soft, expected) << line;
  EXPECT_EQ(hard, expected) << line;
}

TEST_F(AppE2E, ClosingTheLastWindowEndsTheProgram) {
  auto app = launch();
  const Window local = single_shown_window(*app);
  ASSERT_NE(local, 0u);

  display_.request_close(local);

  EXPECT_EQ(app->wait_exit(), 0) << app->err();
}

TEST_F(AppE2E, SecondLaunchHandsItsLinkToTheRunningCopy) {
  save_unreachable_server();
  auto first = launch();
  const Window local = single_shown_window(*first);
  ASSERT_NE(local, 0u);

  auto second = launch({"zeva-notara://open?path=/agenda/"}, "second");

  EXPECT_EQ(second->wait_exit(), 0) << second->err();
  // The first copy opened the platform window for the link and hid its local window.
  EXPECT_TRUE(wait_until([&] {
    auto now = shown(*first);
    return now.size() == 1 && now[0] != local && !display_.is_viewable(local);
  })) << first->err();
  EXPECT_TRUE(first->running());
}

TEST_F(AppE2E, SecondLaunchWithoutLinkLeavesOneCopy) {
  auto first = launch();
  const Window local = single_shown_window(*first);
  ASSERT_NE(local, 0u);

  auto second = launch({}, "second");

  EXPECT_EQ(second->wait_exit(), 0) << second->err();
  EXPECT_TRUE(first->running());
  // No second set of windows: still the one local window.
  EXPECT_EQ(shown(*first), std::vector<Window>{local});
}

TEST_F(AppE2E, LocalWindowTakesTurnsWithThePlatformWindow) {
  save_unreachable_server();
  // A link given at launch: the local window is made first, then hidden.
  // Told apart by size: the platform window opens at the default saved size.
  auto app = launch({"zeva-notara://open?path=/notara/"});
  Window main = 0;
  ASSERT_TRUE(wait_until([&] {
    const auto now = shown(*app);
    if (now.size() != 1 || display_.size(now[0]) != kMainSize) return false;
    main = now[0];
    return true;
  })) << state(*app, main, 0);

  // A refused link brings the local window forward beside the platform.
  auto second = launch({"zeva-notara://open?path=/"}, "second");
  EXPECT_EQ(second->wait_exit(), 0) << second->err();
  Window local = 0;
  ASSERT_TRUE(wait_until([&] {
    const auto now = shown(*app);
    if (now.size() != 2) return false;
    local = now[0] == main ? now[1] : now[0];
    return true;
  })) << state(*app, main, local);
  EXPECT_EQ(display_.size(local), kLauncherSize);

  // While the platform is open, closing the local window only hides it.
  display_.request_close(local);
  ASSERT_TRUE(wait_until([&] { return shown(*app) == std::vector<Window>{main}; }))
      << state(*app, main, local);
  const auto all = display_.windows(app->pid());
  EXPECT_NE(std::find(all.begin(), all.end(), local), all.end()) << "hidden, not destroyed";

  // Closing the platform brings the local window back and saves the window state.
  display_.request_close(main);
  ASSERT_TRUE(wait_until([&] { return shown(*app) == std::vector<Window>{local}; }))
      << state(*app, main, local);
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "desktop-settings.json"));

  display_.request_close(local);
  EXPECT_EQ(app->wait_exit(), 0) << app->err();
}

// Without a session bus the running copy cannot be reached: a second copy
// says so and ends, the first keeps running alone.
TEST_F(AppE2E, WithoutASessionBusASecondCopyEndsWithAMessage) {
  Env env = app_env();
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root_ / "no-bus").string();
  env["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();
  auto start = [&](std::vector<std::string> args, std::string name) {
    args.insert(args.begin(), kBinary);
    return std::make_unique<Process>(args, env, root_ / name);
  };
  save_unreachable_server();

  auto first = start({}, "first");
  const Window local = single_shown_window(*first);
  ASSERT_NE(local, 0u);

  auto second = start({"zeva-notara://open?path=/agenda/"}, "second");
  EXPECT_EQ(second->wait_exit(), 1) << second->err();
  EXPECT_NE(second->err().find("ZEVA Notara est déjà ouvert : sans bus de session, cette copie ne "
                               "peut pas lui transmettre ses arguments.\n"),
            std::string::npos)
      << second->err();
  EXPECT_TRUE(first->running());
  EXPECT_EQ(shown(*first), std::vector<Window>{local});

  // Once the first has ended, the next copy runs.
  display_.request_close(local);
  EXPECT_EQ(first->wait_exit(), 0) << first->err();
  auto third = start({}, "third");
  EXPECT_NE(single_shown_window(*third), 0u);
}

// Without any home directory the configuration cannot be found: the program
// says so and fails. Only an account without a password entry has no home.
TEST_F(AppE2E, FatalMessageWithoutHomeDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as an account without an entry";
  const char* xauthority = getenv("XAUTHORITY");
  const uid_t nobody_known = 54321;

  Env env = test_process::current_env();
  env.erase("HOME");
  env.erase("XDG_CONFIG_HOME");
  env.erase("ZEVA_APP_URL");
  env["NO_AT_BRIDGE"] = "1";
  // The other account cannot use our bus; without one the program runs alone.
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root_ / "no-bus").string();
  env["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();
  std::filesystem::create_directories(root_ / "runtime");
  ASSERT_EQ(chown((root_ / "runtime").c_str(), nobody_known, nobody_known), 0);
  chmod((root_ / "runtime").c_str(), 0700);
  chmod(root_.c_str(), 0755);
  if (xauthority != nullptr) {
    const auto copy = root_ / "Xauthority";
    std::filesystem::copy_file(xauthority, copy);
    ASSERT_EQ(chown(copy.c_str(), nobody_known, nobody_known), 0);
    env["XAUTHORITY"] = copy.string();
  }

  Process app({"setpriv", "--reuid=" + std::to_string(nobody_known),
               "--regid=" + std::to_string(nobody_known), "--clear-groups", kBinary},
              env, root_ / "fatal");

  const auto status = app.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(app.err().find(kFatal + "Répertoire personnel introuvable.\n"), std::string::npos)
      << app.err();
}

}  // namespace
