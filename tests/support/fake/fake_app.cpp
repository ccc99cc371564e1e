/*
 * Implements the web-view interfaces in memory. Each call is appended to a public vector or
 * counter, and public flags make chosen operations fail. FakeApp owns its windows, and each window
 * owns a web view that points back at it. Work from run_task and post_to_gui sits in two
 * mutex-guarded queues until drain() runs it. RecordingReply keeps only its first completion.
 */
#include "fake_app.h"

#include <algorithm>

namespace fake {

namespace {
// Every failure message is the operation's name followed by " impossible".
std::unexpected<std::string> failure(std::string_view what) {
  return std::unexpected(std::string(what) + " impossible");
}
}  // namespace

// ---- FakeWebView ----

webview::Window& FakeWebView::window() {
  return window_;
}

std::expected<std::string, std::string> FakeWebView::current_url() const {
  // An empty url makes current_url fail with url_error.
  if (!url) return std::unexpected(url_error);
  return *url;
}

webview::Status FakeWebView::load(std::string_view target) {
  // A refused load is not recorded and leaves url unchanged.
  if (fail_load) return failure("chargement");
  loads.emplace_back(target);
  url = std::string(target);
  return {};
}

void FakeWebView::eval_with_result(std::string script,
                                   std::function<void(webview::EvalResult)> done) {
  scripts.push_back(std::move(script));
  // The callback runs before this method returns, always with the text "null".
  done(std::string("null"));
}

webview::Status FakeWebView::reload() {
  ++reloads;
  return {};
}

webview::Status FakeWebView::set_zoom(double factor) {
  if (fail_zoom) return failure("zoom");
  zoom_ = factor;
  return {};
}

// ---- FakeWindow ----

FakeWindow::FakeWindow(webview::WindowSpec s) : spec(std::move(s)), title_(spec.title) {
  // The view starts at the spec's URL without that counting as a recorded load.
  view.url = spec.url;
  maximized = spec.maximized;
  physical = spec.inner;
}

// The call is recorded even when fail_ops makes it fail. The effect applies only on success.
#define FAKE_OP(name, effect)            \
  webview::Status FakeWindow::name() {   \
    calls.push_back(#name);              \
    if (fail_ops) return failure(#name); \
    effect;                              \
    return {};                           \
  }

FAKE_OP(show, visible = true)
FAKE_OP(hide, visible = false)
FAKE_OP(unminimize, minimized = false)
FAKE_OP(focus, focused = true)
#undef FAKE_OP

webview::Status FakeWindow::close() {
  calls.push_back("close");
  // A handler that returns false vetoes the close: closed stays false and the call still reports
  // success. With no handler, the window always closes.
  if (close_handler && !close_handler()) return {};
  closed = true;
  return {};
}

// When fail_reads is set, each read fails with its own name, for example "scale_factor
// impossible".
#define FAKE_READ(name, type, value)                          \
  std::expected<type, std::string> FakeWindow::name() const { \
    if (fail_reads) return failure(#name);                    \
    return value;                                             \
  }

FAKE_READ(is_focused, bool, focused)
FAKE_READ(is_visible, bool, visible)
FAKE_READ(is_maximized, bool, maximized)
FAKE_READ(is_minimized, bool, minimized)
FAKE_READ(inner_size_physical, webview::Size, physical)
FAKE_READ(scale_factor, double, scale)
#undef FAKE_READ

webview::Status FakeWindow::set_title(std::string_view title) {
  title_ = std::string(title);
  return {};
}

webview::Status FakeWindow::set_title_note(std::string_view note) {
  // Unlike set_title, this fails under fail_ops and then keeps the previous note.
  if (fail_ops) return std::unexpected("Fenêtre indisponible");
  title_note = std::string(note);
  return {};
}

webview::Status FakeWindow::request_attention(webview::AttentionKind kind) {
  attention.push_back(kind);
  return {};
}

// ---- FakeApp ----

std::expected<webview::Window*, std::string> FakeApp::create_window(webview::WindowSpec spec) {
  // fail_create is checked before the duplicate test. Only successful creations are added to
  // created_labels.
  if (fail_create) return std::unexpected(*fail_create);
  // window() skips closed windows, so a label that is closed but not yet destroyed can be created
  // again, and both entries stay in open.
  if (window(spec.label)) return std::unexpected("Fenêtre déjà ouverte : " + spec.label);
  created_labels.push_back(spec.label);
  open.push_back(std::make_unique<FakeWindow>(std::move(spec)));
  // New windows take the flag when they are made. Changing fail_zoom_on_create later does not
  // affect windows already open.
  open.back()->view.fail_zoom = fail_zoom_on_create;
  return open.back().get();
}

webview::Window* FakeApp::window(std::string_view label) {
  return fake_window(label);
}

FakeWindow* FakeApp::fake_window(std::string_view label) {
  for (auto& w : open)
    if (w->label() == label && !w->closed) return w.get();
  return nullptr;
}

std::vector<webview::Window*> FakeApp::windows() {
  std::vector<webview::Window*> all;
  for (auto& w : open)
    if (!w->closed) all.push_back(w.get());
  return all;
}

void FakeApp::destroy(std::string_view label) {
  // Removes every entry with the label, whether closed or not, and frees those windows.
  std::erase_if(open, [&](const auto& w) { return w->label() == label; });
}

void FakeApp::set_menu(webview::MenuBar m, std::function<void(std::string_view)> on_event) {
  menu = std::move(m);
  menu_handler = std::move(on_event);
}

void FakeApp::set_command_router(webview::CommandRouter r) {
  router = std::move(r);
}

void FakeApp::notify(std::string title, std::string body) {
  notifications.emplace_back(std::move(title), std::move(body));
}

void FakeApp::set_badge(std::optional<int64_t> count) {
  badges.push_back(count);
}

void FakeApp::spawn_process(std::vector<std::string> argv) {
  processes.push_back(std::move(argv));
}

void FakeApp::post_to_gui(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  gui_.push_back(std::move(task));
}

void FakeApp::run_task(std::function<void()> task) {
  if (run_tasks_inline) {
    task();
    return;
  }
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

std::size_t FakeApp::queued_tasks() {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void FakeApp::drain() {
  // Worker tasks always run before GUI work. Each pass takes a single item under the lock and runs
  // it with the lock released, so a task can queue more work without deadlocking.
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (!tasks_.empty()) {
        next = std::move(tasks_.front());
        tasks_.pop_front();
      } else if (!gui_.empty()) {
        next = std::move(gui_.front());
        gui_.pop_front();
      } else {
        return;
      }
    }
    next();
  }
}

// ---- RecordingReply ----

void RecordingReply::resolve(nlohmann::ordered_json value) {
  std::lock_guard lock(mutex_);
  // Only the first resolve or reject is kept. Later calls of either kind are ignored.
  if (!value_ && !error_) value_ = std::move(value);
}

void RecordingReply::reject(std::string message) {
  std::lock_guard lock(mutex_);
  if (!value_ && !error_) error_ = std::move(message);
}

bool RecordingReply::done() const {
  std::lock_guard lock(mutex_);
  return value_ || error_;
}

std::optional<nlohmann::json> RecordingReply::value() const {
  std::lock_guard lock(mutex_);
  if (!value_) return std::nullopt;
  // Converted to plain json, which drops the key order that ordered_value keeps.
  return nlohmann::json(*value_);
}

std::optional<nlohmann::ordered_json> RecordingReply::ordered_value() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::optional<std::string> RecordingReply::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace fake
