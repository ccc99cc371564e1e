// The program's options answer on the terminal alone: no display, no session
// bus, no running copy needed.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace {

using app_e2e::AppE2E;
using app_e2e::Process;
using namespace std::chrono_literals;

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
    EXPECT_EQ(app.out().substr(0, c.out_starts.size()), c.out_starts) << app.out();
    EXPECT_EQ(app.err().substr(0, c.err_starts.size()), c.err_starts) << app.err();
    if (c.out_starts.empty()) {
      EXPECT_EQ(app.out(), "");
    }
    if (c.err_starts.empty()) {
      EXPECT_EQ(app.err(), "");
    }
  }
}

}  // namespace
