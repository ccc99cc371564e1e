/*
 * Drives the GLib main loop until a condition holds or a time limit passes, and builds the test
 * tools on top of it. Page checks run scripts through eval and keep polling until the script
 * returns the expected answer. Options, the single GtkApplication and the backend are built here,
 * and BackendTest ties them into each test: SetUp creates a fresh backend and TearDown destroys
 * it.
 */
#include "harness.h"

#include <unistd.h>
#include <atomic>

#include "webview/gtk/window_impl.h"

namespace webview::gtk::testing {

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  GMainContext* context = g_main_context_default();
  bool timed_out = false;
  // The deadline source removes itself when it fires, which is why it is removed below only when
  // it did not fire.
  const guint deadline = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  // A short tick so that conditions set outside any GLib event (another
  // process, a file) are seen without waiting for the deadline.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // A condition that already holds returns at once, without running the loop.
  bool ok = done();
  while (!ok && !timed_out) {
    // Blocks until some source is ready. The 20 ms tick guarantees the condition is checked again
    // at least that often.
    g_main_context_iteration(context, TRUE);
    ok = done();
  }
  g_source_remove(tick);
  if (!timed_out) g_source_remove(deadline);
  return ok;
}

void run_for(std::chrono::milliseconds duration) {
  run_until([] { return false; }, duration);
}

webview::EvalResult eval(webview::WebView& view, std::string script,
                         std::chrono::milliseconds timeout) {
  // Shared so that a result arriving after a time-out writes into storage that still exists.
  auto result = std::make_shared<std::optional<webview::EvalResult>>();
  view.eval_with_result(std::move(script), [result](webview::EvalResult r) { *result = r; });
  if (!run_until([&] { return result->has_value(); }, timeout)) {
    // settle relies on this exact text to tell a time-out from other failures.
    return std::unexpected("time-out");
  }
  return **result;
}

nlohmann::json eval_json(webview::WebView& view, std::string script,
                         std::chrono::milliseconds timeout) {
  const auto result = eval(view, std::move(script), timeout);
  if (!result) return nullptr;
  // Parsing without exceptions turns text that is not JSON into a discarded value. A failed
  // evaluation gives null.
  return nlohmann::json::parse(*result, nullptr, false);
}

std::expected<nlohmann::json, std::string> await_promise(webview::WebView& view,
                                                         std::string expression,
                                                         std::chrono::milliseconds timeout) {
  static std::atomic<int> counter{0};
  // Each call gets its own slot, such as "p1" and then "p2", so concurrent awaits do not overwrite
  // each other.
  const std::string key = "p" + std::to_string(++counter);
  const std::string slot = "window.__zevaTest[\"" + key + "\"]";
  // Running the expression inside then() turns a synchronous throw into a rejection too. undefined
  // becomes null so the result survives JSON. The trailing true gives the starting eval a plain
  // answer.
  const std::string start =
      "window.__zevaTest = window.__zevaTest || {};"
      "Promise.resolve().then(() => (" +
      expression +
      "))"
      ".then((v) => { " +
      slot +
      " = {ok: true, v: v === undefined ? null : v}; },"
      "      (e) => { " +
      slot +
      " = {ok: false, e: typeof e === 'string' ? e :"
      "               '[non-string] ' + String(e && e.message || e)}; });"
      "true";
  if (!eval(view, start, timeout)) return std::unexpected("évaluation impossible");
  nlohmann::json outcome;
  const bool settled = run_until(
      [&] {
        // Each poll is itself an eval that may wait up to the full timeout, inside the outer wait.
        outcome = eval_json(view, "window.__zevaTest && " + slot + " || null", timeout);
        return outcome.is_object();
      },
      timeout);
  if (!settled) return std::unexpected("time-out");
  if (outcome.value("ok", false)) return outcome["v"];
  return std::unexpected(outcome.value("e", std::string()));
}

bool wait_for_page(webview::WebView& view, std::string_view url,
                   std::chrono::milliseconds timeout) {
  const std::string expected(url);
  return run_until(
      [&] {
        // Both parts must hold: the exact href and a readyState of "complete".
        const auto state = eval_json(view, "[location.href, document.readyState]", timeout);
        return state.is_array() && state[0] == expected && state[1] == "complete";
      },
      timeout);
}

bool settle(webview::Window& window, std::chrono::milliseconds timeout) {
  for (int pass = 0; pass < 2; ++pass) {
    // An answer, even an error (a view left without a page has no script
    // to run), comes back after what the engine had to say before it.
    const auto answer = eval(window.web_view(), "true", timeout);
    // Only a time-out fails this check. Other errors still show that the engine has answered.
    if (!answer && answer.error() == "time-out") return false;
    // Two passes, so that a load started by what the first pass let through is waited for as well.
    if (!run_until([&] { return !webkit_web_view_is_loading(native_view(window)); }, timeout))
      return false;
  }
  return true;
}

bool flush_gui(webview::App& app, std::chrono::milliseconds timeout) {
  // Shared so that a task run after a time-out still has its flag.
  auto flushed = std::make_shared<bool>(false);
  app.post_to_gui([flushed] { *flushed = true; });
  return run_until([&] { return *flushed; }, timeout);
}

std::string unique_app_id(std::string_view tag) {
  static std::atomic<int> counter{0};
  std::string clean;
  // Each character that is not a letter or digit becomes '_'. The pid and a counter keep IDs
  // distinct across processes and calls, for example tag "a b" gives ".a_b.p<pid>n1".
  for (const char c : tag) clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return "org.zeva.notara.test." + clean + ".p" + std::to_string(getpid()) + "n" +
         std::to_string(++counter);
}

Options test_options(const test_temp::TempDir& dir, std::string_view tag) {
  Options options;
  options.app_id = unique_app_id(tag);
  // Not unique, so that several backends in one process, or parallel test processes, do not
  // contend for single-instance ownership.
  options.unique = false;
  options.ephemeral = true;
  options.data_dir = dir.path() / "data";
  options.downloads_dir = dir.path() / "Downloads";
  return options;
}

GtkWindow* native_window(webview::Window& window) {
  return static_cast<WindowImpl&>(window).native_window();
}

WebKitWebView* native_view(webview::Window& window) {
  return static_cast<WindowImpl&>(window).native_view();
}

GtkApplication* test_application() {
  // Created and registered once per process, even with threads. A failed registration is reported
  // but the application is still returned.
  static GtkApplication* application = [] {
    const std::string id = unique_app_id("harness");
    GtkApplication* app = gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
      ADD_FAILURE() << "registration: " << (error ? error->message : "?");
      if (error) g_error_free(error);
    }
    return app;  // kept for the whole process
  }();
  return application;
}

std::unique_ptr<Backend> make_backend(Options options) {
  auto backend = Backend::create_for(std::move(options), test_application());
  // A failure is reported to the test, and null is returned rather than aborting.
  EXPECT_TRUE(backend) << (backend ? "" : backend.error());
  return backend ? std::move(*backend) : nullptr;
}

void BackendTest::SetUp() {
  options_ = test_options(dir_);
  // Subclasses adjust options_ here, before the backend is built from them.
  configure(options_);
  backend_ = make_backend(options_);
  ASSERT_NE(backend_, nullptr);
}

void BackendTest::TearDown() {
  backend_.reset();
  // Let GTK and WebKit finish what the destroyed windows left behind.
  run_for(std::chrono::milliseconds(50));
}

webview::Window* BackendTest::open(webview::WindowSpec spec) {
  // Copied before spec is moved into create_window.
  const std::string url = spec.url;
  auto window = backend_->create_window(std::move(spec));
  EXPECT_TRUE(window) << (window ? "" : window.error());
  if (!window) return nullptr;
  // A page that never loads is reported, but the window is still returned.
  EXPECT_TRUE(wait_for_page((*window)->web_view(), url)) << url;
  return *window;
}

}  // namespace webview::gtk::testing
