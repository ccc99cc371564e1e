// Helpers for tests that drive the real GTK/WebKitGTK backend in-process, in
// the manner of WebKitGTK's own API tests: the test builds a Backend with
// test options, owns the main loop and waits with run_until.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "temp_dir.h"
#include "webview/gtk/backend.h"
#include "webview/gtk/options.h"

namespace webview::gtk::testing {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kDefaultTimeout = 20s;

// Iterates the default main context until `done` holds; false on time-out.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = kDefaultTimeout);
// Iterates the default main context for a while (to let nothing happen).
void run_for(std::chrono::milliseconds duration);

// Evaluates a script and waits for its JSON result (or its error text).
webview::EvalResult eval(webview::WebView& view, std::string script,
                         std::chrono::milliseconds timeout = kDefaultTimeout);
// The same, parsed; null on error.
nlohmann::json eval_json(webview::WebView& view, std::string script,
                         std::chrono::milliseconds timeout = kDefaultTimeout);
// Evaluates an expression that yields a promise and waits for it to settle:
// its value, or its rejection as text. A rejection that is not a string is
// reported as "[non-string] " followed by its text.
std::expected<nlohmann::json, std::string> await_promise(
    webview::WebView& view, std::string expression,
    std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until the page at `url` has loaded completely.
bool wait_for_page(webview::WebView& view, std::string_view url,
                   std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until the window's engine has acted on every decision taken so far:
// a round trip to its page, then no load in progress, twice (a failed load
// may start another, such as an error page). What a refused request would
// have done has happened by then.
bool settle(webview::Window& window, std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until the main loop has run what was posted to it before the call.
bool flush_gui(webview::App& app, std::chrono::milliseconds timeout = kDefaultTimeout);

// The process's GtkApplication, registered once: GTK exports a fixed D-Bus
// object per registered application and keeps it until the process ends, so
// a second registration in the same process would fail.
GtkApplication* test_application();

// A backend on test_application(); fails the current test on error.
std::unique_ptr<Backend> make_backend(Options options);

// An application id no other test process uses.
std::string unique_app_id(std::string_view tag);

// Options for a test: not unique, ephemeral website data, Downloads folder
// and data folder inside `dir`.
Options test_options(const test_temp::TempDir& dir, std::string_view tag = "webview");

// The GTK objects behind a window, for checks the seam does not offer.
GtkWindow* native_window(webview::Window& window);
WebKitWebView* native_view(webview::Window& window);

// A fixture with a fresh backend per test.
class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adjusts the options before the backend is built.
  virtual void configure(Options&) {}

  Backend& app() { return *backend_; }
  // Creates a window and waits until its first page has loaded.
  webview::Window* open(webview::WindowSpec spec);

  test_temp::TempDir dir_;
  Options options_;
  std::unique_ptr<Backend> backend_;
};

}  // namespace webview::gtk::testing
