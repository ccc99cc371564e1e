// The local screen in the real engine: the application started on the GTK
// backend with a temporary configuration folder, an HTTPS stand-in of the
// platform on loopback, and helpers that drive the page by evaluating
// JavaScript in the local window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/application.h"
#include "harness.h"
#include "https_server.h"
#include "raw_servers.h"
#include "test_pki.h"

namespace screen_test {

using namespace std::chrono_literals;
using nlohmann::json;

// What the stand-in's discovery document says.
enum class Health { ok, backend_down };

// The platform server: its discovery document at /mobile/setup/ and a plain
// page for every platform route.
class Platform {
 public:
  explicit Platform(const test_https::TestPki& pki);
  std::string address() const { return server_.base_url(); }  // canonical form
  void set_health(Health health) { health_->store(health); }
  // How many times a platform page (not the discovery document) was asked for.
  int page_requests() const;
  int discovery_requests() const;

 private:
  std::shared_ptr<std::atomic<Health>> health_;
  test_https::HttpsServer server_;
};

struct Profile {
  std::string url;
  std::string label;
  uint64_t last_ok = 0;
  uint64_t last_latency_ms = 0;
  uint64_t last_opened = 0;
};

struct Saved {
  std::string active;
  bool auto_open = true;
  std::vector<Profile> servers;
};

uint64_t unix_now();

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings file the application finds at start.
  void save(const Saved& saved);
  // Builds the backend, runs the start-up hook and waits until the screen
  // has left its loading view. `before_start` runs once GTK is up and before
  // the local window exists (the theme is chosen there); `after_start` right
  // after the hook, before the page has loaded.
  void start(const std::function<void()>& before_start = {},
             const std::function<void()>& after_start = {});

  // Gives the loaded page the test hooks (window.__zevaTestClock and
  // window.__zevaScreen); start() does it, a reloaded page needs it again.
  void install_hooks();

  webview::Window& local();
  webview::Window* main_window();

  // Evaluates a script in the local page; a failure fails the test.
  json js(const std::string& script);
  // Waits until the expression is truthy in the local page.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout = 20s);
  std::string view();
  json snapshot();
  std::string text(const std::string& selector);
  bool hidden(const std::string& selector);
  void click(const std::string& selector);
  void type(const std::string& selector, const std::string& value);
  void submit(const std::string& form_selector);
  // Freezes the page's clock (at `epoch_ms` when given).
  void freeze(std::optional<double> epoch_ms = std::nullopt);
  void advance(std::chrono::milliseconds ms);

  // The settings file as it is on disk now.
  json settings_file();
  bool wait_for_main(std::chrono::milliseconds timeout = 20s);
  // Waits until the commands the page sent so far have been handled: one
  // more through the bridge and answered, then the background work and what
  // it posted to the windows. What a command the page should not have sent
  // would have done has happened by then.
  bool settle_commands();
  // Waits until the page is at rest: every transition and finite animation
  // over, then two frames drawn.
  bool wait_for_rest();

  std::filesystem::path config_dir() const { return dir_.path() / "config"; }

  test_temp::TempDir dir_;
  std::unique_ptr<test_https::TestPki> pki_;
  std::unique_ptr<Platform> platform_;
  // The public account server this build would carry; empty for none.
  std::string open_server_;
  // Declared before the backend: destroyed after it, since windows and
  // tasks of the backend reach the application's state until the end.
  std::unique_ptr<app::Application> application_;
  std::unique_ptr<webview::gtk::Backend> backend_;
};

// A JavaScript string literal of `text`.
std::string js_string(std::string_view text);

}  // namespace screen_test
