#include "webview/gtk/window_impl.h"
#include "logging/debug_log.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "timeline/timeline.h"
#include "webview/gtk/backend.h"
#include "webview/gtk/bridge.h"
#include "webview/gtk/context_menu.h"
#include "webview/gtk/downloads.h"
#include "webview/gtk/find_bar.h"
#include "webview/gtk/frame_guard.h"
#include "webview/gtk/key_routing.h"
#include "webview/gtk/long_paragraphs.h"
#include "webview/gtk/page_dialogs.h"
#include "webview/gtk/page_ending.h"
#include "webview/gtk/page_requests.h"
#include "webview/gtk/timeline_marks.h"

namespace webview::gtk {
namespace {

// How long the engine may take to say that a capture it was told to end is
// over (it says so about a second after).
constexpr guint kCaptureEndSeconds = 3;

// The script world that keeps spelling off the keys' way in long paragraphs.
constexpr const char* kSpellingWorld = "zeva-spelling";

void enable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

std::optional<url::Url> parse_uri(const char* uri) {
  if (!uri) return std::nullopt;
  return url::Url::parse(uri);
}

Started started_by(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) ? Started::by_user : Started::by_page;
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  GHashTable* params = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, &params)) return false;
  const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  if (params) g_hash_table_destroy(params);
  return attachment;
}

// The desktop's wish, kept on the root element for the launcher's style
// sheet, which also follows the engine's own prefers-contrast. The root
// element does not exist yet when the script starts.
std::string contrast_script(bool high) {
  return std::string(R"JS((() => {
  const desktop = )JS") +
         (high ? "true" : "false") + R"JS(;
  const wish = matchMedia('(prefers-contrast: more)');
  const apply = () => {
    const root = document.documentElement;
    if (!root) return false;
    root.toggleAttribute('data-desktop-contrast', desktop);
    root.toggleAttribute('data-high-contrast', desktop || wish.matches);
    return true;
  };
  wish.addEventListener('change', () => {
    const root = document.documentElement;
    if (root) root.toggleAttribute('data-high-contrast',
                                   root.hasAttribute('data-desktop-contrast') || wish.matches);
  });
  if (!apply()) {
    const watch = new MutationObserver(() => { if (apply()) watch.disconnect(); });
    watch.observe(document, {childList: true});
  }
})();)JS";
}

WebKitUserScript* new_contrast_script(bool high) {
  const std::string source = contrast_script(high);
  return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

}  // namespace

// ---- WebViewImpl ----

webview::Window& WebViewImpl::window() {
  return window_;
}

std::expected<std::string, std::string> WebViewImpl::current_url() const {
  if (!window_.alive()) return std::unexpected("Fenêtre fermée.");
  // None before the first page was committed: the view shows nothing yet.
  const char* uri = webkit_web_view_get_uri(view_);
  return std::string(uri ? uri : "");
}

Status WebViewImpl::load(std::string_view url) {
  if (!window_.alive()) return std::unexpected("Fenêtre fermée.");
  webkit_web_view_load_uri(view_, std::string(url).c_str());
  return {};
}

void WebViewImpl::eval(std::string script) {
  if (!window_.alive()) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebViewImpl::eval_with_result(std::string script, std::function<void(EvalResult)> done) {
  if (!window_.alive()) {
    if (done) done(std::unexpected("Fenêtre fermée."));
    return;
  }
  using Done = std::function<void(EvalResult)>;
  auto callback = std::make_unique<Done>(std::move(done));
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value = adopt(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, &raw_error));
        GErrorPtr error(raw_error);
        if (!*done) return;
        if (!value) {
          (*done)(std::unexpected(error ? std::string(error->message)
                                        : std::string("Évaluation impossible.")));
          return;
        }
        if (jsc_value_is_undefined(value.get())) {
          (*done)(std::string("null"));
          return;
        }
        // The value was copied out of the web process: objects keep their
        // members but not necessarily their order.
        GCharPtr json(jsc_value_to_json(value.get(), 0));
        if (!json) {
          (*done)(std::unexpected(std::string("Résultat non sérialisable.")));
          return;
        }
        (*done)(std::string(json.get()));
      },
      callback.release());
}

Status WebViewImpl::reload() {
  if (!window_.alive()) return std::unexpected("Fenêtre fermée.");
  webkit_web_view_reload(view_);
  return {};
}

Status WebViewImpl::set_zoom(double factor) {
  if (!window_.alive()) return std::unexpected("Fenêtre fermée.");
  if (!std::isfinite(factor) || factor <= 0) return std::unexpected("Facteur de zoom invalide.");
  webkit_web_view_set_zoom_level(view_, factor);
  return {};
}

double WebViewImpl::zoom() const {
  if (!window_.alive()) return 1.0;
  return webkit_web_view_get_zoom_level(view_);
}

// ---- WindowImpl ----

WindowImpl::WindowImpl(Backend& backend, WindowSpec spec, std::optional<Engine> prepared)
    : backend_(backend),
      label_(std::move(spec.label)),
      title_(std::move(spec.title)),
      web_view_(*this),
      navigation_(std::move(spec.navigation)),
      page_(std::move(spec.page)),
      command_bridge_(spec.command_bridge),
      revival_(spec.revival),
      stopped_page_(std::move(spec.stopped_page)) {
  Engine engine =
      prepared ? std::move(*prepared) : build_engine(backend_, spec, backend_.application());
  window_ = engine.window;
  if (!gtk_window_get_application(GTK_WINDOW(window_)))
    gtk_window_set_application(GTK_WINDOW(window_), backend_.application());
  content_manager_ = std::move(engine.content_manager);
  web_view_.attach(engine.view);
  dialogs_ =
      std::make_unique<PageDialogs>(GTK_WINDOW(window_), engine.view, backend_.print_settings());
  if (page_) {
    // The search bar above the page.
    find_bar_ = std::make_unique<FindBar>(engine.view);
    GtkWidget* view = GTK_WIDGET(engine.view);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(column), find_bar_->widget());
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(window_), view);
    gtk_box_pack_start(GTK_BOX(column), view, TRUE, TRUE, 0);
    g_object_unref(view);
    gtk_container_add(GTK_CONTAINER(window_), column);
  }
  if (command_bridge_) {
    contrast_script_ = new_contrast_script(backend_.high_contrast());
    webkit_user_content_manager_add_script(content_manager_.get(), contrast_script_);
  }
  mark_window_events(window_, engine.view, label_);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
  gtk_window_set_title(GTK_WINDOW(window_), title_.c_str());

  // The inner size is the window's content size: what gtk_window_get_size
  // reports back, so a saved size round-trips exactly.
  const int width = spec.inner.width > 0 ? static_cast<int>(std::lround(spec.inner.width)) : 800;
  const int height = spec.inner.height > 0 ? static_cast<int>(std::lround(spec.inner.height)) : 600;
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  if (spec.min_inner.width > 0 || spec.min_inner.height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(spec.min_inner.width));
    hints.min_height = static_cast<int>(std::lround(spec.min_inner.height));
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  connect_signals();
  if (page_) {
    ending_ = std::make_unique<PageEnding>(GTK_WINDOW(window_), engine.view, *dialogs_);
  }
  if (spec.maximized) gtk_window_maximize(GTK_WINDOW(window_));
}

WindowImpl::~WindowImpl() {
  stop_retries();
  stop_ending_capture();
  if (contrast_script_) webkit_user_script_unref(contrast_script_);
  if (window_) {
    GtkWidget* widget = window_;
    detach();
    gtk_widget_destroy(widget);
  }
}

Engine build_engine(Backend& backend, const WindowSpec& spec, GtkApplication* application) {
  Engine engine;
  engine.window =
      GTK_WIDGET(g_object_new(GTK_TYPE_APPLICATION_WINDOW, "application", application, nullptr));
  engine.content_manager = adopt(webkit_user_content_manager_new());
  for (const std::string& source : spec.init_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(engine.content_manager.get(), script);
    webkit_user_script_unref(script);
  }
  if (spec.page) {
    const std::string source = frame_guard_script();
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(engine.content_manager.get(), script);
    webkit_user_script_unref(script);
  }
  if (spec.command_bridge) {
    // Only this window's content manager knows the handler: other windows'
    // pages have no window.webkit.messageHandlers entry for it at all.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        engine.content_manager.get(), std::string(kBridgeHandlerName).c_str(), nullptr);
    const std::string source = bridge_script();
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(engine.content_manager.get(), script);
    webkit_user_script_unref(script);
  }
  if (spec.page) {
    // In every frame (the platform's editors may sit in one), in a world
    // of its own that the page's scripts cannot reach.
    const std::string source = long_paragraphs_script();
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kSpellingWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(engine.content_manager.get(), script);
    webkit_user_script_unref(script);
  }

  GObjectPtr<WebKitSettings> settings = adopt(webkit_settings_new());
  // Popups asked for without a user gesture must still reach the handler
  // (which never lets the engine create a window).
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  // The web inspector, for ZEVA_DEBUG=1 only.
  webkit_settings_set_enable_developer_extras(settings.get(), logging::requested());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), backend.acceleration_policy());
  if (spec.page) {
    // Listening: the microphone's stream, Web Audio to analyse it and
    // MediaRecorder to record it. Nothing else of the media engine is asked
    // for (no WebRTC, no encrypted media).
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_enable_webaudio(settings.get(), TRUE);
    enable_feature(settings.get(), "MediaRecorder");
  }

  GtkWidget* view = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", backend.web_context(), "user-content-manager",
      engine.content_manager.get(), "settings", settings.get(), nullptr));
  engine.view = WEBKIT_WEB_VIEW(view);
  gtk_container_add(GTK_CONTAINER(engine.window), view);
  return engine;
}

void WindowImpl::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  // Runs before GtkWindow's own handler, which would try accelerators first.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  WebKitWebView* view = web_view_.native();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), this);
  // Every dialog a page may ask for goes through the window's own.
  g_signal_connect(view, "print", G_CALLBACK(on_print), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), this);
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(on_color_chooser), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  if (page_) {
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
    g_signal_connect(view, "notify::microphone-capture-state", G_CALLBACK(on_capture_state), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  }
  if (command_bridge_) {
    const std::string signal =
        "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
    g_signal_connect(content_manager_.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
  }
}

void WindowImpl::start(const std::string& url) {
  first_url_ = url;
  gtk_widget_show_all(window_);
  if (!url.empty()) webkit_web_view_load_uri(web_view_.native(), url.c_str());
}

void WindowImpl::find() {
  if (window_ && find_bar_) find_bar_->open();
}

void WindowImpl::print() {
  if (window_ && page_) dialogs_->print_for_application();
}

bool WindowImpl::dialog_active() const {
  return window_ && dialogs_->active();
}

void WindowImpl::set_high_contrast(bool high) {
  if (!window_ || !contrast_script_) return;
  // For the pages to come, and for the one shown now.
  webkit_user_content_manager_remove_script(content_manager_.get(), contrast_script_);
  webkit_user_script_unref(contrast_script_);
  contrast_script_ = new_contrast_script(high);
  webkit_user_content_manager_add_script(content_manager_.get(), contrast_script_);
  web_view_.eval(contrast_script(high));
}

void WindowImpl::detach() {
  stop_retries();
  stop_ending_capture();
  audio_server_.reset();
  if (!window_) return;
  *alive_ = false;
  // Before the dialogs, whose question it listens to.
  ending_.reset();
  // Its dialogs are answered while the page is still there to be told.
  dialogs_.reset();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(web_view_.native(), this);
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  window_ = nullptr;
}

Status WindowImpl::require_alive() const {
  if (!window_) return std::unexpected("Fenêtre fermée.");
  return {};
}

Status WindowImpl::show() {
  if (auto ok = require_alive(); !ok) return ok;
  gtk_widget_show(window_);
  return {};
}

Status WindowImpl::hide() {
  if (auto ok = require_alive(); !ok) return ok;
  gtk_widget_hide(window_);
  return {};
}

Status WindowImpl::unminimize() {
  if (auto ok = require_alive(); !ok) return ok;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Status WindowImpl::focus() {
  if (auto ok = require_alive(); !ok) return ok;
  gtk_window_present(GTK_WINDOW(window_));
  return {};
}

bool WindowImpl::ask_to_close() {
  if (!close_handler_) return true;
  // Keep the handler alive while it runs: it may replace itself.
  auto handler = close_handler_;
  return handler();
}

void WindowImpl::ask_page(std::function<void(bool may_end)> answered) {
  if (!ending_) {
    answered(true);
    return;
  }
  ending_->ask(std::move(answered));
}

void WindowImpl::request_close() {
  ask_page([this, alive = alive_](bool may_end) {
    if (!may_end || !*alive) return;
    if (!ask_to_close()) return;
    // The handler may have closed the window itself.
    if (!window_) return;
    // After this the window is in the backend's graveyard; touch no member.
    gtk_widget_destroy(window_);
  });
}

Status WindowImpl::close() {
  if (auto ok = require_alive(); !ok) return ok;
  request_close();
  return {};
}

std::expected<bool, std::string> WindowImpl::is_focused() const {
  if (!window_) return std::unexpected("Fenêtre fermée.");
  return gtk_window_is_active(GTK_WINDOW(window_)) ||
         gtk_window_has_toplevel_focus(GTK_WINDOW(window_));
}

std::expected<bool, std::string> WindowImpl::is_visible() const {
  if (!window_) return std::unexpected("Fenêtre fermée.");
  return static_cast<bool>(gtk_widget_get_visible(window_));
}

std::expected<bool, std::string> WindowImpl::is_maximized() const {
  if (!window_) return std::unexpected("Fenêtre fermée.");
  return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(window_)));
}

std::expected<bool, std::string> WindowImpl::is_minimized() const {
  if (!window_) return std::unexpected("Fenêtre fermée.");
  return minimized_;
}

std::expected<Size, std::string> WindowImpl::inner_size_physical() const {
  if (!window_) return std::unexpected("Fenêtre fermée.");
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const int scale = gtk_widget_get_scale_factor(window_);
  return Size{static_cast<double>(width) * scale, static_cast<double>(height) * scale};
}

std::expected<double, std::string> WindowImpl::scale_factor() const {
  if (!window_) return std::unexpected("Fenêtre fermée.");
  return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

Status WindowImpl::set_title(std::string_view title) {
  if (auto ok = require_alive(); !ok) return ok;
  title_ = std::string(title);
  show_title();
  return {};
}

Status WindowImpl::set_title_note(std::string_view note) {
  if (auto ok = require_alive(); !ok) return ok;
  title_note_ = std::string(note);
  show_title();
  return {};
}

void WindowImpl::show_title() {
  // The note first: it stays readable where a long title is cut.
  const std::string shown = title_note_.empty() ? title_ : title_note_ + " — " + title_;
  gtk_window_set_title(GTK_WINDOW(window_), shown.c_str());
}

Status WindowImpl::request_attention(AttentionKind) {
  if (auto ok = require_alive(); !ok) return ok;
  // X11 has a single urgency hint for both kinds; it is cleared on focus.
  gtk_window_set_urgency_hint(GTK_WINDOW(window_), TRUE);
  return {};
}

bool WindowImpl::download_only(const url::Url& target) const {
  if (!page_ || !page_->download_only) return false;
  auto handler = page_->download_only;
  return handler(target);
}

void WindowImpl::on_close_request(std::function<bool()> handler) {
  close_handler_ = std::move(handler);
}

// ---- signal handlers ----

gboolean WindowImpl::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  // TRUE stops the default handler, which would destroy the window: a page
  // window closes by itself once its page agreed.
  auto* window = static_cast<WindowImpl*>(self);
  if (window->ending_) {
    window->request_close();
    return TRUE;
  }
  return window->ask_to_close() ? FALSE : TRUE;
}

void WindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  window->detach();
  window->backend_.window_destroyed(window);
}

gboolean WindowImpl::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  window->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean WindowImpl::on_focus_in(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
  return FALSE;
}

gboolean WindowImpl::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  GtkWidget* view = GTK_WIDGET(window->web_view_.native());
  // Before the engine sees the key, so that the word typed is checked.
  if (window->page_) window->backend_.load_spelling();
  // A key typed on the page lets it open a dialog, as a click does.
  if (gtk_window_get_focus(GTK_WINDOW(widget)) == view && !event->is_modifier &&
      event->keyval != GDK_KEY_Escape &&
      !is_application_key(gdk_keymap_get_for_display(gtk_widget_get_display(widget)), *event))
    window->dialogs_->user_input();
  // A view without its page process swallows every key: the menu's
  // shortcuts, « Recharger la page » first, go to the menu at once.
  if (window->page_ended_ && gtk_window_activate_key(GTK_WINDOW(widget), event))
    return GDK_EVENT_STOP;
  // The key may close this window: nothing of it is read after routing.
  return route_key_press(GTK_WINDOW(widget), view, event);
}

gboolean WindowImpl::on_button_press(GtkWidget* view, GdkEventButton* event, gpointer self) {
  // On the page itself, not on a dialog the engine draws over it.
  if (event->window == gtk_widget_get_window(view))
    static_cast<WindowImpl*>(self)->dialogs_->user_input();
  return GDK_EVENT_PROPAGATE;
}

gboolean WindowImpl::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  return static_cast<WindowImpl*>(self)->dialogs_->print_for_page();
}

gboolean WindowImpl::on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer self) {
  return static_cast<WindowImpl*>(self)->dialogs_->script_dialog(request);
}

gboolean WindowImpl::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                     gpointer self) {
  return static_cast<WindowImpl*>(self)->dialogs_->file_chooser(request);
}

gboolean WindowImpl::on_color_chooser(WebKitWebView*, WebKitColorChooserRequest* request,
                                      gpointer self) {
  return static_cast<WindowImpl*>(self)->dialogs_->color_chooser(request);
}

void WindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->page_ended_ = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    // A dialog belongs to the page it came from: it goes with it.
    window->dialogs_->close();
    window->committed();
    // A lost microphone belonged to the page that listened.
    if (window->microphone_ == Microphone::lost) window->report_microphone(Microphone::off);
  }
  if (event == WEBKIT_LOAD_FINISHED && window->page_) window->backend_.load_spelling_soon();
}

gboolean WindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto parsed =
          parse_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
      if (!parsed) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // A page's own export: the engine goes on only to make a download of
      // it (a download attribute does so at once); the response decides.
      if (window->download_only(*parsed)) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      // WebKitGTK's API does not say which frame a navigation targets: it
      // reports main-frame and sub-frame navigations alike (the frame name
      // is only a link's target). Every navigation is therefore decided
      // with the same handler; Frame::main is reported for all of them.
      auto navigation = window->navigation_;  // the handler may close the window
      const bool allowed = !navigation || navigation(*parsed, Frame::main, started_by(action));
      logging::message((allowed ? "navigation allowed in " : "navigation refused in ") +
                       window->label_ + ": " + parsed->href());
      if (allowed) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Let it through to "create", which decides every new-window request.
      webkit_policy_decision_use(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
      const bool download =
          !webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
          is_attachment(response);
      const char* uri = webkit_uri_response_get_uri(response);
      if (const auto parsed = parse_uri(uri); parsed && window->download_only(*parsed)) {
        // Saved, never shown.
        if (!download) {
          webkit_policy_decision_ignore(decision);
        } else if (parsed->scheme() == "data") {
          // The engine would name the file after the data itself: started
          // again as a download of our own, under the default name.
          webkit_policy_decision_ignore(decision);
          GObjectPtr<WebKitDownload> started =
              adopt(webkit_web_view_download_uri(window->web_view_.native(), uri));
          if (started) forget_suggested_name(started.get());
        } else {
          webkit_policy_decision_download(decision);
        }
        return TRUE;
      }
      if (download) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

gboolean WindowImpl::on_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                    const char* failing_uri, GError* error, gpointer self) {
  // A load the engine refused (a policy decision, a redirect to data: or to
  // another scheme) is no page of the server: no error page of the engine
  // replaces the page that was shown.
  auto* window = static_cast<WindowImpl*>(self);
  // Whatever failed, the failure page asked for last is not on its way (it
  // may be what failed).
  window->failure_loading_.reset();
  const auto failing = parse_uri(failing_uri);
  const bool refused = error->domain == WEBKIT_POLICY_ERROR || !failing ||
                       (failing->scheme() != "https" && failing->scheme() != "http");
  if (!refused) {
    // Stopped or replaced loads leave what is shown; every other failure
    // gets the page of our own instead of the engine's.
    if (is_interruption(error)) return TRUE;
    return window->show_failure(*failing, failure_kind(error)) ? TRUE : FALSE;
  }
  // The engine may have committed the redirecting answer (an empty document)
  // before refusing its target: back to the page it replaced.
  if (event == WEBKIT_LOAD_COMMITTED && webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  }
  return TRUE;
}

gboolean WindowImpl::on_tls_failed(WebKitWebView*, const char* failing_uri, GTlsCertificate*,
                                   GTlsCertificateFlags, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  window->failure_loading_.reset();
  const auto failing = parse_uri(failing_uri);
  if (!failing) return FALSE;
  return window->show_failure(*failing, LoadFailureKind::tls) ? TRUE : FALSE;
}

bool WindowImpl::show_failure(const url::Url& failing, LoadFailureKind kind) {
  if (!page_ || !page_->load_failed) return false;
  Failure failure{failing.href(), kind};
  // A retry that failed as the last load did: the engine keeps the page that
  // says so, and showing it again would only make it flicker.
  if (failure_shown_ == failure) return true;
  auto handler = page_->load_failed;
  const std::string html = handler(LoadFailure{failing, kind});
  if (html.empty()) return true;
  // Under the failing address: reloading retries it, and the page's
  // relative links resolve against its server.
  failure_loading_ = failure;
  webkit_web_view_load_alternate_html(web_view_.native(), html.c_str(), failure.address.c_str(),
                                      failure.address.c_str());
  return true;
}

void WindowImpl::committed() {
  stopped_loading_ = false;
  failure_shown_ = std::exchange(failure_loading_, std::nullopt);
  if (!failure_shown_ || !retried_by_itself(failure_shown_->kind)) {
    stop_retries();
    return;
  }
  // The failure page waits for the server: now and then, and at once when
  // the network changes. A retry that fails again keeps the schedule going.
  if (!retry_source_) schedule_retry();
  if (!network_handler_) {
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(on_network_changed), this);
  }
}

void WindowImpl::schedule_retry() {
  if (retry_source_) g_source_remove(retry_source_);
  const auto delay = failure_retry_delay(retry_attempt_, backend_.options().failure_retry_scale);
  retry_source_ = g_timeout_add(
      static_cast<guint>(delay.count()),
      [](gpointer self) -> gboolean {
        auto* window = static_cast<WindowImpl*>(self);
        window->retry_source_ = 0;
        ++window->retry_attempt_;
        window->schedule_retry();
        window->retry_now();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowImpl::retry_now() {
  if (!window_ || !failure_shown_) return;
  // One attempt at a time: a slow server may still be answering the last.
  WebKitWebView* view = web_view_.native();
  if (webkit_web_view_is_loading(view)) return;
  logging::message("retrying in " + label_ + ": " + failure_shown_->address);
  // The failure page stands for its address: reloading it loads that again.
  webkit_web_view_reload(view);
}

void WindowImpl::stop_retries() {
  if (retry_source_) g_source_remove(retry_source_);
  retry_source_ = 0;
  retry_attempt_ = 0;
  if (network_handler_)
    g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
  network_handler_ = 0;
}

void WindowImpl::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  if (!available) return;
  // A way to the server may have come: try now, then wait as at first.
  auto* window = static_cast<WindowImpl*>(self);
  window->retry_attempt_ = 0;
  window->schedule_retry();
  window->retry_now();
}

gboolean WindowImpl::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                           gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  const PermissionRequest described = describe_permission(view, request);
  bool granted = false;
  if (window->page_ && window->page_->permission) {
    auto handler = window->page_->permission;
    granted = handler(described);
  }
  if (granted) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean WindowImpl::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                     gpointer self) {
  if (static_cast<WindowImpl*>(self)->dialogs_->refuse_sign_in(request)) return TRUE;
  // The engine's sign-in dialog still asks, but offers nothing to remember:
  // the application stores no credential, for servers and proxies alike.
  webkit_authentication_request_set_can_save_credentials(request, FALSE);
  return FALSE;
}

void WindowImpl::on_capture_state(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  const WebKitMediaCaptureState state =
      webkit_web_view_get_microphone_capture_state(window->web_view_.native());
  // The capture ended for a lost server still reads as live until it is over.
  if (window->ending_capture_) {
    if (state == WEBKIT_MEDIA_CAPTURE_STATE_NONE) window->stop_ending_capture();
    return;
  }
  if (state == WEBKIT_MEDIA_CAPTURE_STATE_NONE) {
    window->audio_server_.reset();
  } else if (!window->audio_server_) {
    window->audio_server_ =
        std::make_unique<AudioServerWatch>([window] { window->microphone_lost(); });
  }
  const bool active = state == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE;
  // A lost microphone stays said until a page listens again.
  if (!active && window->microphone_ == Microphone::lost) return;
  window->report_microphone(active ? Microphone::active : Microphone::off);
}

void WindowImpl::microphone_lost() {
  audio_server_.reset();
  // The engine keeps such a capture "live" and silent, even once the server
  // is back: ending it ends the page's tracks, so that the page can say so.
  report_microphone(Microphone::lost);
  webkit_web_view_set_microphone_capture_state(web_view_.native(), WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  // The engine says the capture is over about a second after it is; a page
  // that listens again meanwhile never lets it say so. Still live well after
  // that, the microphone is a new capture.
  stop_ending_capture();
  ending_capture_ = g_timeout_add_seconds(
      kCaptureEndSeconds,
      [](gpointer self) -> gboolean {
        auto* window = static_cast<WindowImpl*>(self);
        window->ending_capture_ = 0;
        on_capture_state(nullptr, nullptr, window);
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowImpl::stop_ending_capture() {
  if (ending_capture_) g_source_remove(ending_capture_);
  ending_capture_ = 0;
}

void WindowImpl::report_microphone(Microphone microphone) {
  if (microphone == microphone_) return;
  microphone_ = microphone;
  if (!page_ || !page_->capture_changed) return;
  auto handler = page_->capture_changed;
  handler(*this, microphone);
}

void WindowImpl::on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer self) {
  // Ended by our own request, the view has nothing more to show, unless its
  // page hung when asked whether it may end. Otherwise (a crash, the memory
  // limit, a kill, and the engine's own end for some refused loads such as a
  // server redirect to file:) the window must not stay empty.
  auto* window = static_cast<WindowImpl*>(self);
  window->dialogs_->close();
  window->page_ended_ = true;
  const bool hung = window->ending_ && window->ending_->take_hung_end();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !hung) return;
  window->revive();
}

void WindowImpl::revive() {
  stop_retries();
  failure_loading_.reset();
  failure_shown_.reset();
  const auto page = shown_address();
  if (!page) return;
  WebKitWebView* view = web_view_.native();
  // Reloaded a few times at most, so that a page that always ends its
  // process cannot loop.
  if (revival_.take(RevivalBudget::Clock::now())) {
    logging::message("page process ended in " + label_ + ", reloading: " + page->href());
    if (webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view))) {
      webkit_web_view_reload(view);
    } else {
      webkit_web_view_load_uri(view, page->href().c_str());
    }
    return;
  }
  logging::message("page process ended again in " + label_ + ": " + page->href());
  // A process that cannot even show the stopped page is not asked again:
  // the view stays empty, and the menu's keys still reach the menu.
  if (!stopped_page_ || std::exchange(stopped_loading_, false)) return;
  const std::string html = stopped_page_(*page);
  if (html.empty()) return;
  // Under the page's address, as the failure page: reloading loads it again.
  const std::string uri = page->href();
  stopped_loading_ = true;
  webkit_web_view_load_alternate_html(view, html.c_str(), uri.c_str(), uri.c_str());
}

std::optional<url::Url> WindowImpl::shown_address() const {
  WebKitWebView* view = web_view_.native();
  if (WebKitBackForwardListItem* shown =
          webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view))) {
    if (auto page = parse_uri(webkit_back_forward_list_item_get_uri(shown))) return page;
  }
  if (auto page = parse_uri(webkit_web_view_get_uri(view))) return page;
  if (first_url_.empty()) return std::nullopt;
  return parse_uri(first_url_.c_str());
}

GtkWidget* WindowImpl::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  const auto parsed =
      parse_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (parsed && window->page_ && window->page_->new_window) {
    auto handler = window->page_->new_window;
    handler(*parsed, started_by(action));
  }
  // The engine never gets a window of its own; window.open returns null.
  return nullptr;
}

gboolean WindowImpl::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult* hit, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  restrict_context_menu(menu, hit, window->page_ ? window->page_->platform_page : nullptr);
  return FALSE;
}

void WindowImpl::on_title(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  if (!window->page_ || !window->page_->title_changed) return;
  const char* title = webkit_web_view_get_title(window->web_view_.native());
  auto handler = window->page_->title_changed;
  handler(*window, title ? title : "");
}

gboolean WindowImpl::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<WindowImpl*>(self);
  GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value)
                                           : jsc_value_to_json(value, 0));
  auto call = parse_message(text ? text.get() : "");
  ReplyPtr bridge_reply = make_bridge_reply(window->backend_, reply, jsc_value_get_context(value),
                                            call ? call->name : std::string());
  if (!call) {
    bridge_reply->reject(call.error());
    return TRUE;
  }
  if (timeline::enabled()) timeline::mark("command " + call->name);
  call->window_label = window->label_;
  if (const char* uri = webkit_web_view_get_uri(window->web_view_.native())) {
    call->page_url = uri;
  }
  window->backend_.router().dispatch(*call, std::move(bridge_reply));
  return TRUE;
}

}  // namespace webview::gtk
