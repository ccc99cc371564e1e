// The real program in a folder of its own: settings, home and a private
// D-Bus daemon per test, its windows seen on the virtual display.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "x_display.h"

namespace app_e2e {

using namespace std::chrono_literals;
using test_process::current_env;
using test_process::Env;
using test_process::Process;
using test_process::SessionBus;
using test_process::wait_until;
using test_x11::Display;

inline const std::string kBinary = ZEVA_BINARY;
inline const std::string kTitle = "ZEVA Notara";
// Outer sizes on a display without window manager: the inner sizes.
inline const std::pair<int, int> kLauncherSize{980, 680};
inline const std::pair<int, int> kMainSize{1440, 920};

class AppE2E : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "app-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(config_dir());

    bus_ = std::make_unique<SessionBus>(root_ / "bus");
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path config_dir() const { return root_ / "config" / "org.zeva.notara.desktop"; }

  Env app_env() const {
    Env env = current_env();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env["HOME"] = (root_ / "home").string();
    env["XDG_DATA_HOME"] = (root_ / "data").string();
    env["XDG_CACHE_HOME"] = (root_ / "cache").string();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    env["NO_AT_BRIDGE"] = "1";
    env.erase("ZEVA_APP_URL");
    env.erase("ZEVA_DEBUG");
    return env;
  }

  std::unique_ptr<Process> launch(std::vector<std::string> args = {}, std::string name = "app",
                                  const std::string& binary = kBinary) {
    args.insert(args.begin(), binary);
    return std::make_unique<Process>(args, app_env(), root_ / name);
  }

  void save_settings(const std::string& server, bool auto_open = false) {
    std::ofstream(config_dir() / "desktop-settings.json")
        << R"({"version": 1, "active": ")" << server << R"(", "auto_open": )"
        << (auto_open ? "true" : "false") << R"(, "servers": [{"url": ")" << server
        << R"(", "label": "Local"}]})";
  }

  // A server nobody answers on: opening the platform still makes its window.
  void save_unreachable_server() { save_settings("https://127.0.0.1:9/"); }

  // Shown windows of the process; the platform window's title follows its page.
  std::vector<Window> shown(Process& app) { return display_.viewable(app.pid()); }

  // The one window of the process that is shown, once it is the only one.
  Window single_shown_window(Process& app) {
    Window window = 0;
    EXPECT_TRUE(wait_until([&] {
      auto now = shown(app);
      if (now.size() != 1) return false;
      window = now[0];
      return true;
    })) << app.err();
    return window;
  }

  std::string state(Process& app, Window main, Window local) {
    return "main " + std::to_string(main) + ", local " + std::to_string(local) + ": " +
           display_.describe(app.pid()) +
           (app.running() ? "running"
                          : "ended " + std::to_string(app.wait_exit(1ms).value_or(-1))) +
           "\n" + app.err();
  }

  std::filesystem::path root_;
  std::unique_ptr<SessionBus> bus_;
  Display display_;
};

}  // namespace app_e2e
