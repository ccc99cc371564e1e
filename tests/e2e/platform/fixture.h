// The application on the real GTK/WebKitGTK backend, started in-process on a
// stand-in platform served over loopback HTTPS. The test owns the main loop;
// xdg-open is replaced by a recorder found first on PATH.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/application.h"
#include "debug_messages.h"
#include "harness.h"
#include "shell/platform.h"
#include "test_platform.h"

namespace platform_e2e {

using namespace std::chrono_literals;
using webview::gtk::testing::await_promise;
using webview::gtk::testing::eval;
using webview::gtk::testing::eval_json;
using webview::gtk::testing::run_for;
using webview::gtk::testing::run_until;
using webview::gtk::testing::wait_for_page;

// The settings file the application finds at start.
struct SavedSettings {
  bool auto_open = false;
  double width = 1440.0;
  double height = 920.0;
  bool maximized = false;
  double zoom = 1.0;
};

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adjusts the settings file before the application starts.
  virtual void prepare(SavedSettings&) {}
  // Adjusts the backend's options (memory-only website data by default).
  virtual void configure(webview::gtk::Options&) {}

  webview::App& app() { return *backend_; }
  shell::Context& context() { return *application_.context(); }
  webview::Window* window(std::string_view label) { return backend_->window(label); }
  webview::Window& local() { return *backend_->window("settings"); }

  // Waits for a window with this label.
  webview::Window* wait_window(std::string_view label);
  // Waits until the window shows a page of the platform at `path` that has
  // run its load handlers (and so the toolbar script).
  bool wait_platform_page(webview::Window& window, std::string_view path);
  // Opens "main" at a route through open_platform_at and waits for its page.
  webview::Window* open_main(std::string_view route = "/notara/");

  // The page's own records.
  nlohmann::json page_log(webview::Window& window);
  nlohmann::json page_alerts(webview::Window& window);
  // A script run in the page, as JSON (null on error).
  nlohmann::json js(webview::Window& window, std::string script);
  // Clicks the element with this id in the page.
  void click(webview::Window& window, std::string_view id);
  // Returns once the window's engine has acted on every decision taken so
  // far (see webview::gtk::testing::settle); fails the test otherwise.
  void settle(webview::Window& window) {
    EXPECT_TRUE(webview::gtk::testing::settle(window)) << window.label() << " did not settle";
  }

  // The argument vectors xdg-open was started with, oldest first.
  std::vector<std::vector<std::string>> opened() const;
  // Waits until every xdg-open started so far has recorded its arguments:
  // each runs as a process of its own, ended once it has written.
  bool wait_openers_done();
  // How many times the update installation was started.
  int installs() const { return installs_; }
  // The settings file as it is now (null when unreadable).
  nlohmann::json settings_file() const;

  std::filesystem::path downloads() const { return dir_.path() / "Downloads"; }
  std::filesystem::path config_dir() const { return dir_.path() / "config"; }

  test_temp::TempDir dir_;
  test_https::TestPki pki_;
  std::unique_ptr<test_platform::TestPlatform> platform_;
  std::unique_ptr<webview::gtk::Backend> backend_;
  app::Application application_;

 private:
  std::string saved_path_;
  int installs_ = 0;
};

// With the platform window open at /notara/ before each test.
class MainWindowTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    if (HasFatalFailure()) return;
    main_ = open_main();
    ASSERT_NE(main_, nullptr);
  }

  webview::Window* main_ = nullptr;
};

}  // namespace platform_e2e
