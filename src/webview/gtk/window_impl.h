// One native window: a GtkApplicationWindow holding one WebKitWebView.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/gtk/audio_server_watch.h"
#include "webview/gtk/gobject_ptr.h"
#include "webview/gtk/recovery.h"
#include "webview/window.h"

namespace webview::gtk {

class Backend;
class FindBar;
class PageDialogs;
class PageEnding;
class WindowImpl;

class WebViewImpl final : public webview::WebView {
 public:
  explicit WebViewImpl(WindowImpl& window) : window_(window) {}
  void attach(WebKitWebView* view) { view_ = view; }

  webview::Window& window() override;
  std::expected<std::string, std::string> current_url() const override;
  Status load(std::string_view url) override;
  void eval(std::string script) override;
  void eval_with_result(std::string script, std::function<void(EvalResult)> done) override;
  Status reload() override;
  Status set_zoom(double factor) override;
  double zoom() const override;

  WebKitWebView* native() const { return view_; }

 private:
  WindowImpl& window_;
  WebKitWebView* view_ = nullptr;  // owned by the window's widget tree
};

// The engine side of a window: its widget, its scripts and its web view.
// A window built ahead of its opening holds these until a WindowImpl takes them.
struct Engine {
  GtkWidget* window = nullptr;  // a toplevel: GTK's toplevel list owns it
  GObjectPtr<WebKitUserContentManager> content_manager;
  WebKitWebView* view = nullptr;  // owned by the window's widget tree
};

// Builds a hidden window and its web view for this spec (scripts, bridge),
// on `application` or, when null, on none yet.
Engine build_engine(Backend& backend, const WindowSpec& spec, GtkApplication* application);

class WindowImpl final : public webview::Window {
 public:
  // Takes `prepared` when given (built for a spec like this one), else builds.
  WindowImpl(Backend& backend, WindowSpec spec, std::optional<Engine> prepared = std::nullopt);
  ~WindowImpl() override;
  WindowImpl(const WindowImpl&) = delete;
  WindowImpl& operator=(const WindowImpl&) = delete;

  const std::string& label() const override { return label_; }
  webview::WebView& web_view() override { return web_view_; }

  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status focus() override;
  Status close() override;

  std::expected<bool, std::string> is_focused() const override;
  std::expected<bool, std::string> is_visible() const override;
  std::expected<bool, std::string> is_maximized() const override;
  std::expected<bool, std::string> is_minimized() const override;
  std::expected<Size, std::string> inner_size_physical() const override;
  std::expected<double, std::string> scale_factor() const override;

  Status set_title(std::string_view title) override;
  std::string title() const override { return title_; }
  Status set_title_note(std::string_view note) override;
  Status request_attention(AttentionKind kind) override;
  void on_close_request(std::function<bool()> handler) override;

  GtkWindow* native_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* native_view() const { return web_view_.native(); }
  WebViewImpl& view_impl() { return web_view_; }
  const std::optional<PageHandlers>& page() const { return page_; }
  bool alive() const { return window_ != nullptr; }
  bool is_fullscreen() const { return fullscreen_; }

  // The close request as the user makes it: true when the window may close.
  bool ask_to_close();
  // Closes as the user asks to: a page window's page is asked first, and the
  // window closes once it agreed (before this returns when it has nothing
  // to ask), never when the user chose to stay.
  void request_close();
  // Whether the window's page may end (see PageEnding); windows without a
  // page agree at once.
  void ask_page(std::function<void(bool may_end)> answered);
  // Starts the first load once the window is registered with the backend.
  void start(const std::string& url);
  // Page windows only (others have nothing to search or print): the search
  // bar, and the system's print dialog.
  void find();
  void print();
  // Whether a dialog of this window's page has the focus.
  bool dialog_active() const;
  // The launcher is told whether the desktop asks for high contrast.
  void set_high_contrast(bool high);

 private:
  void connect_signals();
  void detach();
  Status require_alive() const;
  void show_title();
  // Shows the page's own document for a failed load; false when the window
  // has none to show.
  bool show_failure(const url::Url& failing, LoadFailureKind kind);
  // Whether the pages may only save this address, never show it.
  bool download_only(const url::Url& target) const;
  // The page's process ended without our asking: the page is loaded again,
  // or the stopped page shown once reloading would loop.
  void revive();
  // What the window shows or was about to show, to load it again.
  std::optional<url::Url> shown_address() const;
  // A main-frame document committed: the failure page (then retried now and
  // then while it stays) or any other.
  void committed();
  void schedule_retry();
  void retry_now();
  void stop_retries();

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer self);
  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static gboolean on_color_chooser(WebKitWebView*, WebKitColorChooserRequest* request,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, const char* failing_uri,
                                 GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView*, const char* failing_uri, GTlsCertificate*,
                                GTlsCertificateFlags, gpointer self);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                  gpointer self);
  static void on_capture_state(GObject*, GParamSpec*, gpointer self);
  void microphone_lost();
  void stop_ending_capture();
  void report_microphone(Microphone microphone);
  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);

  Backend& backend_;
  std::string label_;
  std::string title_;
  std::string title_note_;
  Microphone microphone_ = Microphone::off;
  // While the microphone captures: the audio server it captures from.
  std::unique_ptr<AudioServerWatch> audio_server_;
  guint ending_capture_ = 0;     // asked the engine to end it, not yet said over
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list; null once destroyed
  GObjectPtr<WebKitUserContentManager> content_manager_;
  WebViewImpl web_view_;
  std::function<bool(const url::Url&, Frame, Started)> navigation_;
  std::optional<PageHandlers> page_;
  bool command_bridge_ = false;
  std::function<bool()> close_handler_;
  bool minimized_ = false;
  bool fullscreen_ = false;
  bool page_ended_ = false;       // no page process since the last ended
  bool stopped_loading_ = false;  // the stopped page, not committed yet
  RevivalBudget revival_;
  std::function<std::string(const url::Url&)> stopped_page_;
  std::string first_url_;
  // The failure page of a load: its address and kind.
  struct Failure {
    std::string address;
    LoadFailureKind kind = LoadFailureKind::other;
    bool operator==(const Failure&) const = default;
  };
  std::optional<Failure> failure_loading_;  // asked for, not committed yet
  std::optional<Failure> failure_shown_;
  int retry_attempt_ = 0;
  guint retry_source_ = 0;
  gulong network_handler_ = 0;         // on the default network monitor
  std::unique_ptr<FindBar> find_bar_;  // page windows
  // False once the widget is gone: answers that come later touch nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  WebKitUserScript* contrast_script_ = nullptr;  // the launcher's; owned
  std::unique_ptr<PageDialogs> dialogs_;         // while the window lives
  std::unique_ptr<PageEnding> ending_;           // page windows; listens to dialogs_
};

}  // namespace webview::gtk
