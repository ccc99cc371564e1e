/*
 * Runs the launcher's local screen against a local HTTPS platform server and drives that screen
 * from tests. Platform answers a discovery route whose backend flag a test can switch, and counts
 * the requests it received. ScreenTest::SetUp creates the config folder, the certificates and the
 * server. start() must run before any page helper, since local(), js() and the wait helpers look
 * up the "settings" window on the backend it creates. Helpers put selectors in as quoted
 * JavaScript literals and turn a failed script or missing element into a test failure instead of
 * throwing.
 */
#include "screen_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "files.h"

namespace screen_test {

using webview::gtk::testing::await_promise;
using webview::gtk::testing::eval;
using webview::gtk::testing::run_for;
using webview::gtk::testing::run_until;
using webview::gtk::testing::test_options;

namespace {

// Served for every path except the discovery route; tests only count how often it is requested,
// never read it.
constexpr std::string_view kPlatformPage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
    "<title>Mes séances</title></head><body><h1>Mes séances</h1></body></html>";

}  // namespace

// The handler captures its own copy of the shared_ptr, so set_health changes the next discovery
// answer while the server runs; the atomic keeps that store safe against handlers running on the
// server's threads.
Platform::Platform(const test_https::TestPki& pki)
    : health_(std::make_shared<std::atomic<Health>>(Health::ok)),
      server_(pki, [health = health_](httplib::Server& http) {
        // "reachable" is always true here; only "backend_reachable" follows the health, turning
        // false while it is backend_down.
        http.Get("/mobile/setup/", [health](const httplib::Request&, httplib::Response& res) {
          const bool backend = health->load() == Health::ok;
          res.set_content(
              json{{"service", "zeva-web"}, {"reachable", true}, {"backend_reachable", backend}}
                  .dump(),
              "application/json");
        });
        // Registered after the discovery route, and httplib tries routes in registration order, so
        // /mobile/setup/ keeps its own handler and this catch-all answers the rest.
        http.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
          res.set_content(std::string(kPlatformPage), "text/html; charset=utf-8");
        });
      }) {}

// Counts over a copy of the recorded requests, leaving out discovery checks and the favicon fetch,
// so the result is how many times the platform page itself was loaded.
int Platform::page_requests() const {
  const auto requests = server_.requests();
  return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const auto& r) {
    return r.path != "/mobile/setup/" && r.path != "/favicon.ico";
  }));
}

// The retry test compares this count before and after moving the page clock to see exactly when a
// check went out.
int Platform::discovery_requests() const {
  const auto requests = server_.requests();
  return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                        [](const auto& r) { return r.path == "/mobile/setup/"; }));
}

// Whole seconds since the epoch, the unit of last_ok and last_opened in the settings file.
uint64_t unix_now() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// JSON string syntax is valid JavaScript, so the result drops straight into a script: the text a"b
// comes out as "a\"b".
std::string js_string(std::string_view text) {
  return json(std::string(text)).dump();
}

// The server certificate the Platform presents comes from this temporary PKI, whose CA start()
// later hands to the application.
void ScreenTest::SetUp() {
  std::filesystem::create_directories(config_dir());
  pki_ = std::make_unique<test_https::TestPki>(test_https::TestPki::create(dir_.path()));
  platform_ = std::make_unique<Platform>(*pki_);
}

// Shutdown comes first, then the backend is dropped while the application still exists and run_for
// gives the loop 50 ms before the application is freed.
void ScreenTest::TearDown() {
  if (application_) application_->shutdown();
  backend_.reset();
  run_for(50ms);
  application_.reset();
}

void ScreenTest::save(const Saved& saved) {
  json servers = json::array();
  for (const Profile& p : saved.servers) {
    servers.push_back({{"url", p.url},
                       {"label", p.label},
                       {"last_ok", p.last_ok},
                       {"last_latency_ms", p.last_latency_ms},
                       {"last_opened", p.last_opened}});
  }
  const json file = {{"version", 1},
                     {"active", saved.active},
                     {"auto_open", saved.auto_open},
                     {"servers", servers}};
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before start() reads it.
  std::ofstream(config_dir() / "desktop-settings.json") << file.dump(2);
}

void ScreenTest::start(const std::function<void()>& before_start,
                       const std::function<void()>& after_start) {
  // The server certificate is trusted for localhost so the web views accept the local platform's
  // HTTPS.
  auto options = test_options(dir_, "screen");
  options.trusted_certificates.push_back({"localhost", pki_->server_cert});
  auto backend = webview::gtk::Backend::create(options);
  // An ASSERT here only returns from start(); the calling test goes on and fails at its next
  // check.
  ASSERT_TRUE(backend) << backend.error();
  backend_ = std::move(*backend);
  if (before_start) before_start();

  application_ = std::make_unique<app::Application>();
  // Update checks and installs become no-ops and the startup check is never scheduled, so no
  // update work runs during a test.
  application_->update_check = [](shell::Context&, update::Pending&, bool) {};
  application_->install_update = [](shell::Context&, update::Pending&) {};
  application_->schedule_startup_check = [](std::function<void()>) {};

  app::Launch launch;
  // Every environment variable reads as unset, so the host's environment cannot steer the launch.
  launch.getenv = [](const char*) -> const char* { return nullptr; };
  launch.config_dir = [dir = config_dir()]() -> std::expected<std::filesystem::path, std::string> {
    return dir;
  };
  // The application's own HTTP client gets the test CA here, apart from the web views' trust list
  // set above.
  launch.local_options.client.ca_file = pki_->ca_cert.string();
  // Empty unless a test assigned open_server_ before calling start().
  launch.local_options.open_server = open_server_;
  auto started = application_->start(*backend_, std::move(launch));
  ASSERT_TRUE(started) << started.error();
  if (after_start) after_start();

  ASSERT_NE(backend_->window("settings"), nullptr);
  ASSERT_TRUE(
      wait_for("document.readyState === 'complete' && "
               "['splash', 'first', 'home'].includes(document.body.dataset.view)"))
      << "the local screen never left its loading view";
  // Hooks are added only after the page left its loading view, because a page still loading would
  // drop them.
  install_hooks();
}

void ScreenTest::install_hooks() {
  const std::string source = test_temp::read_file(SCREEN_HOOKS_JS);
  ASSERT_FALSE(source.empty()) << "cannot read " << SCREEN_HOOKS_JS;
  // Before anything is added, the page as loaded must define neither hook object.
  ASSERT_EQ(js("[typeof window.__zevaTestClock, typeof window.__zevaScreen]"),
            json({"undefined", "undefined"}))
      << "the page users get must not carry test hooks";
  // await_promise waits for the hook source's result, so snapshot is only checked once
  // installation has finished.
  const auto installed = await_promise(local().web_view(), source);
  ASSERT_TRUE(installed) << "the test hooks could not be installed: " << installed.error();
  ASSERT_EQ(js("typeof window.__zevaScreen.snapshot"), "function");
}

// Throws rather than asserting so value-returning helpers can use it; gtest reports the exception
// as a test failure.
webview::Window& ScreenTest::local() {
  webview::Window* window = backend_->window("settings");
  if (!window) throw std::runtime_error("no local window");
  return *window;
}

webview::Window* ScreenTest::main_window() {
  return backend_->window("main");
}

// A failed evaluation adds a failure and gives JSON null; text that is not JSON parses to a
// discarded value instead of throwing.
json ScreenTest::js(const std::string& script) {
  const auto result = eval(local().web_view(), script);
  if (!result) {
    ADD_FAILURE() << "script failed: " << result.error() << "\n" << script.substr(0, 300);
    return nullptr;
  }
  return json::parse(*result, nullptr, false);
}

// Boolean() makes any truthy result serialise as exactly "true"; a script error counts as not yet
// true, so polling continues until the timeout.
bool ScreenTest::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  const std::string script = "Boolean(" + expression + ")";
  return run_until(
      [&] {
        const auto result = eval(local().web_view(), script);
        return result && *result == "true";
      },
      timeout);
}

// get<std::string> throws when the result is not a string, so a missing view attribute ends the
// test with an exception.
std::string ScreenTest::view() {
  return js("document.body.dataset.view").get<std::string>();
}

json ScreenTest::snapshot() {
  return js("window.__zevaScreen.snapshot()");
}

// A missing element reads as "<absent>", so equality checks fail with a readable value.
std::string ScreenTest::text(const std::string& selector) {
  const json value = js("(document.querySelector(" + js_string(selector) + ") || {}).textContent");
  return value.is_string() ? value.get<std::string>() : std::string("<absent>");
}

// An element counts as hidden when it or any ancestor carries the hidden attribute; a missing
// element adds a failure and reads as false.
bool ScreenTest::hidden(const std::string& selector) {
  const json value = js("(() => { const n = document.querySelector(" + js_string(selector) +
                        "); return n ? n.closest('[hidden]') !== null : null; })()");
  if (!value.is_boolean()) ADD_FAILURE() << "no element " << selector;
  return value.is_boolean() && value.get<bool>();
}

void ScreenTest::click(const std::string& selector) {
  const json done = js("(() => { const n = document.querySelector(" + js_string(selector) +
                       "); if (!n) return false; n.click(); return true; })()");
  EXPECT_EQ(done, true) << "nothing to click at " << selector;
}

// Setting value alone fires no event, so a bubbling input event follows for the page's listeners
// to see the new text.
void ScreenTest::type(const std::string& selector, const std::string& value) {
  const json done = js("(() => { const n = document.querySelector(" + js_string(selector) +
                       "); if (!n) return false; n.focus(); n.value = " + js_string(value) +
                       "; n.dispatchEvent(new Event('input', {bubbles: true})); return true; })()");
  EXPECT_EQ(done, true) << "no field at " << selector;
}

// requestSubmit runs the form's validation and fires its submit event, which a plain submit()
// would skip.
void ScreenTest::submit(const std::string& form_selector) {
  const json done = js("(() => { const f = document.querySelector(" + js_string(form_selector) +
                       "); if (!f) return false; f.requestSubmit(); return true; })()");
  EXPECT_EQ(done, true) << "no form at " << form_selector;
}

void ScreenTest::freeze(std::optional<double> epoch_ms) {
  // Without epoch_ms this calls freeze() with no argument; the trailing ", true" gives the script
  // a JSON result instead of undefined.
  js("window.__zevaTestClock.freeze(" + (epoch_ms ? json(*epoch_ms).dump() : std::string()) +
     "), true");
}

void ScreenTest::advance(std::chrono::milliseconds ms) {
  js("window.__zevaTestClock.advance(" + std::to_string(ms.count()) + "), true");
}

// A missing or partly written file parses to a discarded value instead of throwing, so callers
// polling it just see a mismatch.
json ScreenTest::settings_file() {
  std::ifstream in(config_dir() / "desktop-settings.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, false);
}

bool ScreenTest::wait_for_main(std::chrono::milliseconds timeout) {
  return run_until([&] { return main_window() != nullptr; }, timeout);
}

bool ScreenTest::settle_commands() {
  // A failed round trip adds a failure and returns false without waiting on the backend's tasks.
  const auto state = await_promise(local().web_view(), "window.__ZEVA__.invoke('desktop_state')");
  if (!state) {
    ADD_FAILURE() << "desktop_state: " << state.error();
    return false;
  }
  return backend_->finish_tasks(20s) && webview::gtk::testing::flush_gui(*backend_);
}

bool ScreenTest::wait_for_rest() {
  // A turning ring runs for ever: only animations with an end are waited for.
  return wait_for(
             "document.getAnimations().every((a) => a.playState !== 'running' ||"
             " a.effect.getComputedTiming().iterations === Infinity)") &&
         static_cast<bool>(await_promise(
             local().web_view(),
             "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))"));
}

}  // namespace screen_test
