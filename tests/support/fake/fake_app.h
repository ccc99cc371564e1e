// A recording stand-in for the web-view seam: windows, scripts, navigations,
// notifications and child processes are kept in memory for tests to inspect.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webview/app.h"

namespace fake {

class FakeWindow;

class FakeWebView : public webview::WebView {
 public:
  explicit FakeWebView(FakeWindow& window) : window_(window) {}

  webview::Window& window() override;
  std::expected<std::string, std::string> current_url() const override;
  webview::Status load(std::string_view url) override;
  void eval(std::string script) override { scripts.push_back(std::move(script)); }
  void eval_with_result(std::string script, std::function<void(webview::EvalResult)> done) override;
  webview::Status reload() override;
  webview::Status set_zoom(double factor) override;
  double zoom() const override { return zoom_; }

  // Recorded activity and knobs.
  std::vector<std::string> scripts;
  std::vector<std::string> loads;
  int reloads = 0;
  std::optional<std::string> url;  // none: current_url fails
  std::string url_error = "URL illisible";
  bool fail_zoom = false;
  bool fail_load = false;

 private:
  FakeWindow& window_;
  double zoom_ = 1.0;
};

class FakeWindow : public webview::Window {
 public:
  explicit FakeWindow(webview::WindowSpec spec);

  const std::string& label() const override { return spec.label; }
  webview::WebView& web_view() override { return view; }
  webview::Status show() override;
  webview::Status hide() override;
  webview::Status unminimize() override;
  webview::Status focus() override;
  webview::Status close() override;
  std::expected<bool, std::string> is_focused() const override;
  std::expected<bool, std::string> is_visible() const override;
  std::expected<bool, std::string> is_maximized() const override;
  std::expected<bool, std::string> is_minimized() const override;
  std::expected<webview::Size, std::string> inner_size_physical() const override;
  std::expected<double, std::string> scale_factor() const override;
  webview::Status set_title(std::string_view title) override;
  std::string title() const override { return title_; }
  webview::Status set_title_note(std::string_view note) override;
  webview::Status request_attention(webview::AttentionKind kind) override;
  void on_close_request(std::function<bool()> handler) override {
    close_handler = std::move(handler);
  }

  webview::WindowSpec spec;
  FakeWebView view{*this};
  std::function<bool()> close_handler;
  // Every window call in order: "show", "hide", "unminimize", "focus", "close".
  std::vector<std::string> calls;
  std::vector<webview::AttentionKind> attention;
  bool visible = true;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  webview::Size physical{0, 0};
  double scale = 1.0;
  std::string title_note;   // as set_title_note left it
  bool fail_reads = false;  // is_* / size / scale report errors
  bool fail_ops = false;    // show / hide / focus / unminimize report errors
  bool closed = false;      // set by close() when the handler allowed it

 private:
  std::string title_;
};

class FakeApp : public webview::App {
 public:
  std::expected<webview::Window*, std::string> create_window(webview::WindowSpec spec) override;
  void prepare_window(webview::WindowSpec spec) override { prepared.push_back(std::move(spec)); }
  webview::Window* window(std::string_view label) override;
  std::vector<webview::Window*> windows() override;
  void set_menu(webview::MenuBar menu, std::function<void(std::string_view)> on_event) override;
  void set_command_router(webview::CommandRouter router) override;
  void notify(std::string title, std::string body) override;
  void set_badge(std::optional<int64_t> count) override;
  void spawn_process(std::vector<std::string> argv) override;
  void post_to_gui(std::function<void()> task) override;
  void run_task(std::function<void()> task) override;
  std::optional<std::string> downloads_dir() const override { return downloads; }
  std::optional<std::string> unwritable_data_dir() const override { return unwritable_data; }
  void release_single_instance() override { single_instance_released = true; }
  void ask_pages(std::function<void(bool)> done) override {
    ++pages_asked;
    done(pages_may_end);
  }
  void quit() override { quit_requested = true; }

  // Typed access for tests; nullptr when absent.
  FakeWindow* fake_window(std::string_view label);
  // Runs posted GUI work and queued tasks until both queues are empty.
  void drain();
  // Worker tasks queued and not run yet.
  std::size_t queued_tasks();
  // Removes a closed window as the backend would after its close went ahead.
  void destroy(std::string_view label);

  std::vector<std::unique_ptr<FakeWindow>> open;  // creation order
  std::vector<std::string> created_labels;        // every label ever created
  std::vector<webview::WindowSpec> prepared;      // every prepare_window call
  std::optional<std::string> fail_create;         // create_window fails with this text
  bool fail_zoom_on_create = false;               // new windows' set_zoom fails
  webview::MenuBar menu;
  std::function<void(std::string_view)> menu_handler;
  std::optional<webview::CommandRouter> router;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::optional<int64_t>> badges;
  std::vector<std::vector<std::string>> processes;
  std::optional<std::string> downloads = "/tmp/fake-downloads";
  std::optional<std::string> unwritable_data;
  bool quit_requested = false;
  int pages_asked = 0;
  bool pages_may_end = true;  // what every ask_pages answers
  bool single_instance_released = false;
  // When false, run_task queues work for drain(); when true, it runs at once.
  bool run_tasks_inline = false;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> gui_;
  std::deque<std::function<void()>> tasks_;
};

// A Reply that records its single completion.
class RecordingReply : public webview::Reply {
 public:
  void resolve(nlohmann::ordered_json value) override;
  void reject(std::string message) override;

  bool done() const;
  std::optional<nlohmann::json> value() const;
  // The value with its keys in the order the command wrote them.
  std::optional<nlohmann::ordered_json> ordered_value() const;
  std::optional<std::string> error() const;

 private:
  mutable std::mutex mutex_;
  std::optional<nlohmann::ordered_json> value_;
  std::optional<std::string> error_;
};

}  // namespace fake
