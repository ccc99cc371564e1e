// The program's options answer on the terminal alone: no display, no session
// bus, no running copy needed. ZEVA_DEBUG shows the program's own messages.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace {

using app_e2e::AppE2E;
using test_process::Process;
using namespace std::chrono_literals;

// Each option runs with no X or Wayland display and a session bus address on a path where no
// daemon was started, so an answer proves the option needs neither.
TEST_F(AppE2E, HelpVersionAndUnknownOptionsWithoutDisplayOrBus) {
  struct Case {
    const char* option;
    int status;
    std::string out_starts, err_starts;
  };
  const std::string usage = "Utilisation : zeva-notara [OPTION…] [LIEN…]\n";
  const std::vector<Case> cases{
      {"--help", 0, usage, ""},
      {"--version", 0, "ZEVA Notara ", ""},
      {"--inconnue", 1, "", "zeva-notara : option inconnue « --inconnue »\n" + usage},
  };
  auto env = app_env();
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root_ / "no-bus").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Process app({app_e2e::kBinary, c.option}, env, root_ / "options");
    EXPECT_EQ(app.wait_exit(30s), c.status) << app.err();
    // Only the first characters are compared: for "--version", the 12 of "ZEVA Notara " before the
    // version itself.
    EXPECT_EQ(app.out().substr(0, c.out_starts.size()), c.out_starts) << app.out();
    EXPECT_EQ(app.err().substr(0, c.err_starts.size()), c.err_starts) << app.err();
    // An empty expected start means that stream must stay empty.
    if (c.out_starts.empty()) {
      EXPECT_EQ(app.out(), "");
    }
    if (c.err_starts.empty()) {
      EXPECT_EQ(app.err(), "");
    }
  }
}

TEST_F(AppE2E, DebugSwitchShowsTheProgramsOwnMessages) {
  for (const bool debug : {true, false}) {
    SCOPED_TRACE(debug ? "ZEVA_DEBUG=1" : "without ZEVA_DEBUG");
    auto env = app_env();
    if (debug) env["ZEVA_DEBUG"] = "1";
    // Erased so that GLib's own switch cannot bring the messages into the quiet run.
    env.erase("G_MESSAGES_DEBUG");
    Process app({app_e2e::kBinary}, env, root_ / (debug ? "debug" : "quiet"));
    const Window local = single_shown_window(app);
    ASSERT_NE(local, 0u);
    // The launcher's first command has reached the program.
    ASSERT_TRUE(test_process::wait_until(
        [&] { return !debug || app.out().find("command desktop_state") != std::string::npos; },
        30s))
        << app.out() << app.err();
    // Closing the launcher ends the program, which must exit with 0 in both runs.
    display_.request_close(local);
    ASSERT_EQ(app.wait_exit(), 0) << app.err();

    // GLib writes debug messages on standard output.
    const std::string err = app.out() + app.err();
    for (const char* line : {"zeva-notara-DEBUG", "start-up: settings in ",
                             "command desktop_state from settings (zeva-local://app/",
                             "navigation allowed in settings: zeva-local://app/", "quitting: "}) {
      // Each line must be present with ZEVA_DEBUG and absent without it.
      EXPECT_EQ(err.find(line) != std::string::npos, debug) << line << "\n" << err;
    }
  }
}

}  // namespace
