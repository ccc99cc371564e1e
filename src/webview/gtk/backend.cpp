#include "webview/gtk/backend.h"

#include <filesystem>
#include <system_error>

#include "timeline/timeline.h"
#include "webview/environment.h"
#include "webview/gtk/appearance.h"
#include "webview/gtk/asset_scheme.h"
#include "webview/gtk/downloads.h"
#include "webview/gtk/headroom.h"
#include "webview/gtk/instance_lock.h"
#include "webview/gtk/languages.h"
#include "webview/gtk/local_assets.h"
#include "webview/gtk/notifications.h"
#include "webview/gtk/site_data.h"
#include "webview/gtk/spelling.h"
#include "webview/gtk/window_impl.h"

namespace webview::gtk {
namespace {

constexpr int kWorkerThreads = 4;
// The launcher badge changes at most this often.
constexpr std::chrono::milliseconds kBadgeInterval{250};

// A window built ahead and never asked for is dropped after this, with its
// web process.
constexpr guint kPreparedLifetimeS = 30;

// After a page window's first page has loaded, the spelling dictionaries are
// loaded this much later, once its first frames are up.
constexpr guint kSpellingDelayMs = 1000;

using Task = std::function<void()>;

void run_pool_task(gpointer data, gpointer) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  if (*task) (*task)();
}

gboolean run_gui_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void free_gui_task(gpointer data) {
  std::unique_ptr<Task>(static_cast<Task*>(data)).reset();
}

// Runs the task from the default main context's loop, on the GUI thread.
// An idle source, never g_main_context_invoke: invoke runs the task in the
// calling thread whenever that thread can acquire the context.
void post_to_main_loop(Task task) {
  auto owned = std::make_unique<Task>(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_gui_task, owned.release(), free_gui_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

std::string launcher_object_path(std::string_view app_id) {
  std::string path = "/";
  for (const char c : app_id) {
    path += (c == '.' || c == '-') ? '/' : c;
  }
  return path + "/LauncherEntry";
}

// Sets a variable of this process's environment for its lifetime, then puts
// back what was there.
class EnvironmentOverride {
 public:
  EnvironmentOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = g_getenv(name)) previous_ = old;
    g_setenv(name, value, TRUE);
  }
  ~EnvironmentOverride() {
    if (previous_)
      g_setenv(name_, previous_->c_str(), TRUE);
    else
      g_unsetenv(name_);
  }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace

struct Backend::Prepared {
  std::string label;
  std::vector<std::string> init_scripts;
  bool command_bridge = false;
  bool page = false;
  std::optional<Engine> engine;  // empty once taken
  guint expiry = 0;

  bool fits(const WindowSpec& spec) const {
    return spec.label == label && spec.init_scripts == init_scripts &&
           spec.command_bridge == command_bridge && spec.page.has_value() == page;
  }

  ~Prepared() {
    if (expiry) g_source_remove(expiry);
    if (engine) gtk_widget_destroy(engine->window);
  }
};

bool renders_in_software(const std::filesystem::path& dri_dir, const char* libgl_always_software) {
  if (libgl_always_software && *libgl_always_software &&
      std::string_view(libgl_always_software) != "0") {
    return true;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dri_dir, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

Backend::Backend(Key, Options options, GObjectPtr<GtkApplication> application)
    : options_(std::move(options)),
      application_(std::move(application)),
      gui_thread_(std::this_thread::get_id()),
      reply_targets_(std::make_shared<ReplyTargets>(GuiThread{gui_thread_, post_to_main_loop})) {}

std::expected<std::unique_ptr<Backend>, std::string> Backend::create(Options options) {
  GApplicationFlags flags = G_APPLICATION_NON_UNIQUE;
  if (!g_application_id_is_valid(options.app_id.c_str())) {
    return std::unexpected("Identifiant d’application invalide : " + options.app_id + ".");
  }
  GObjectPtr<GtkApplication> application =
      adopt(gtk_application_new(options.app_id.c_str(), flags));
  GError* raw_error = nullptr;
  if (!g_application_register(G_APPLICATION(application.get()), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected("Application non enregistrée : " + std::string(error->message));
  }
  return create_for(std::move(options), application.get());
}

std::expected<std::unique_ptr<Backend>, std::string> Backend::create_for(
    Options options, GtkApplication* application) {
  auto backend = std::make_unique<Backend>(Key{}, std::move(options), retain(application));
  if (auto ok = backend->init(); !ok) return std::unexpected(ok.error());
  return backend;
}

std::expected<void, std::string> Backend::init() {
  register_local_assets();

  // Without a GPU the engine's accelerated compositing runs on Mesa's
  // software rasteriser: measured on such machines, its CPU renderer loads
  // pages about twice as fast and each web process takes some 80 MiB less.
  if (renders_in_software("/dev/dri", g_getenv("LIBGL_ALWAYS_SOFTWARE"))) {
    acceleration_ = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }

  // Rendering on the CPU, this process only draws the pages' bitmaps; the EGL
  // display the engine opens with its web context would map Mesa's software
  // rasteriser and LLVM here for nothing (some 15 MiB, and their loading
  // delays the first window). GLVND finds no EGL vendor while the context is
  // built; the web processes, started later, get the environment unchanged.
  std::optional<EnvironmentOverride> no_egl;
  if (acceleration_ == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
    no_egl.emplace("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null");
  SiteData site_data = make_site_data(options_);
  context_ = std::move(site_data.context);
  unwritable_data_dir_ = std::move(site_data.unwritable);
  // Beside the pages' data, readable by the user alone; none when that data
  // is kept in memory.
  const std::filesystem::path download_record =
      site_data.data_dir ? *site_data.data_dir / "downloads-under-way" : std::filesystem::path();
  no_egl.reset();

  for (const TrustedCertificate& trusted : options_.trusted_certificates) {
    GError* raw_error = nullptr;
    GObjectPtr<GTlsCertificate> certificate =
        adopt(g_tls_certificate_new_from_file(trusted.pem_file.c_str(), &raw_error));
    GErrorPtr error(raw_error);
    if (!certificate) {
      return std::unexpected("Certificat illisible : " + trusted.pem_file.string() + ".");
    }
    webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate.get(),
                                                      trusted.host.c_str());
  }

  register_asset_scheme(context_.get(), options_.asset_root);
  // Whatever the locale: pages format dates and numbers, and servers answer,
  // in the application's language.
  webkit_web_context_set_preferred_languages(context_.get(), kPageLanguages);

  downloads_ = std::make_unique<Downloads>(
      context_.get(),
      Downloads::Hooks{.window_of = [this](WebKitWebView* view) { return find_by_view(view); },
                       .folder = [this] { return downloads_dir(); }},
      download_record);

  // The desktop's colour scheme and contrast; the launcher is told of the
  // latter, which the engine does not pass on to pages.
  appearance_ = std::make_unique<Appearance>(
      g_application_get_dbus_connection(G_APPLICATION(application_.get())), [this](bool high) {
        for (auto& [label, window] : windows_) window->set_high_contrast(high);
      });

  g_signal_connect(application_.get(), "query-end", G_CALLBACK(on_query_end), this);

  GError* raw_error = nullptr;
  pool_ = g_thread_pool_new(run_pool_task, nullptr, kWorkerThreads, FALSE, &raw_error);
  GErrorPtr error(raw_error);
  if (!pool_) return std::unexpected("Tâches de fond indisponibles.");
  return {};
}

Backend::~Backend() {
  *accepting_answers_ = false;
  if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
  release_logout();
  appearance_.reset();
  // Downloads still running end without a report: their windows go now.
  downloads_.reset();
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
  destroy_windows();
  windows_.clear();
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  // Let running tasks finish; they may still post to the GUI thread, which
  // then simply never runs them.
  if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);
  // Replies never completed release their engine objects here, on this thread;
  // completions still on their way find the table gone.
  reply_targets_.reset();
  if (graveyard_source_) g_source_remove(graveyard_source_);
  if (spelling_source_) g_source_remove(spelling_source_);
  // The count the page shows last is the one the launcher keeps.
  if (badge_source_) {
    g_source_remove(badge_source_);
    send_badge();
  }
  graveyard_.clear();
  // The application may outlive this backend (tests share one per process).
  // After the loop of run() it is no longer registered, and GTK then refuses
  // menu and accelerator changes: there is nothing left to undo.
  if (application_ && !menu_actions_.empty() &&
      g_application_get_is_registered(G_APPLICATION(application_.get()))) {
    for (const std::string& name : menu_actions_) {
      const std::string detailed = "app." + name;
      const gchar* none[] = {nullptr};
      gtk_application_set_accels_for_action(application_.get(), detailed.c_str(), none);
      g_action_map_remove_action(G_ACTION_MAP(application_.get()), name.c_str());
    }
    gtk_application_set_menubar(application_.get(), nullptr);
  }
}

std::expected<Window*, std::string> Backend::create_window(WindowSpec spec) {
  if (spec.label.empty()) return std::unexpected("Fenêtre sans nom.");
  if (windows_.contains(spec.label)) {
    return std::unexpected("Une fenêtre « " + spec.label + " » existe déjà.");
  }
  const std::string label = spec.label;
  const std::string url = spec.url;
  std::optional<Engine> engine;
  if (prepared_ && prepared_->label == label) {
    if (prepared_->fits(spec)) engine = std::exchange(prepared_->engine, std::nullopt);
    prepared_.reset();
  }
  // Refused rather than letting the engine end the program when it cannot
  // start a web process for want of descriptors or processes.
  if (!engine) {
    if (auto room = room_for_web_view(!engine_started_); !room)
      return std::unexpected(room.error());
  }
  engine_started_ = true;
  auto window = std::make_unique<WindowImpl>(*this, std::move(spec), std::move(engine));
  WindowImpl* raw = window.get();
  windows_.emplace(label, std::move(window));
  raw->start(url);
  return raw;
}

void Backend::prepare_window(WindowSpec spec) {
  if (spec.label.empty() || windows_.contains(spec.label)) return;
  prepared_.reset();
  if (!room_for_web_view(!engine_started_)) return;
  engine_started_ = true;
  auto prepared = std::make_unique<Prepared>();
  prepared->label = spec.label;
  prepared->init_scripts = spec.init_scripts;
  prepared->command_bridge = spec.command_bridge;
  // Page windows' engine settings differ (media capture).
  prepared->page = spec.page.has_value();
  // On no application yet: a hidden window of the application would keep it
  // running, and it is none of the user's windows until it is asked for.
  prepared->engine = build_engine(*this, spec, nullptr);
  if (timeline::enabled()) timeline::mark("view-prepared " + spec.label);
  // The engine starts a view's web process with its first load only: an
  // empty document at about:blank starts it now. The page's own first load
  // replaces that document in the history (no blank page to go back to) and
  // stays in the same process.
  webkit_web_view_load_html(prepared->engine->view, "", "about:blank");
  prepared->expiry = g_timeout_add_seconds(
      kPreparedLifetimeS,
      [](gpointer self) -> gboolean {
        auto* backend = static_cast<Backend*>(self);
        backend->prepared_->expiry = 0;
        backend->drop_prepared();
        return G_SOURCE_REMOVE;
      },
      this);
  prepared_ = std::move(prepared);
}

void Backend::destroy_windows() {
  prepared_.reset();
  std::vector<GtkWidget*> widgets;
  for (auto& [label, window] : windows_) {
    if (window->alive()) widgets.push_back(GTK_WIDGET(window->native_window()));
  }
  for (GtkWidget* widget : widgets) gtk_widget_destroy(widget);
}

void Backend::load_spelling() {
  if (spelling_loaded_) return;
  spelling_loaded_ = true;
  if (spelling_source_) g_source_remove(std::exchange(spelling_source_, 0));
  std::vector<std::string_view> locale_names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name)
    locale_names.emplace_back(*name);
  const std::vector<std::string> languages = spelling_languages(locale_names);
  std::vector<const gchar*> language_list;
  for (const std::string& language : languages) language_list.push_back(language.c_str());
  language_list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context_.get(), language_list.data());
  webkit_web_context_set_spell_checking_enabled(context_.get(), TRUE);
}

void Backend::load_spelling_soon() {
  if (spelling_loaded_ || spelling_source_) return;
  spelling_source_ = g_timeout_add_full(
      G_PRIORITY_LOW, kSpellingDelayMs,
      [](gpointer self) -> gboolean {
        auto* backend = static_cast<Backend*>(self);
        backend->spelling_source_ = 0;
        backend->load_spelling();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Backend::drop_prepared() {
  prepared_.reset();
}

bool Backend::high_contrast() const {
  return appearance_ && appearance_->high_contrast();
}

Window* Backend::window(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Window*> Backend::windows() {
  std::vector<Window*> out;
  out.reserve(windows_.size());
  for (auto& [label, window] : windows_) out.push_back(window.get());
  return out;
}

WindowImpl* Backend::find_by_view(WebKitWebView* view) {
  for (auto& [label, window] : windows_) {
    if (window->alive() && window->native_view() == view) return window.get();
  }
  return nullptr;
}

WindowImpl* Backend::focused_window() {
  // A window's dialog speaks for it: closing from the dialog closes the window.
  for (auto& [label, window] : windows_) {
    if (window->alive() &&
        (gtk_window_is_active(window->native_window()) || window->dialog_active()))
      return window.get();
  }
  GtkWindow* active = gtk_application_get_active_window(application_.get());
  for (auto& [label, window] : windows_) {
    if (window->alive() && window->native_window() == active) return window.get();
  }
  return nullptr;
}

void Backend::window_destroyed(WindowImpl* window) {
  const auto it = windows_.find(window->label());
  if (it == windows_.end() || it->second.get() != window) return;
  graveyard_.push_back(std::move(it->second));
  windows_.erase(it);
  // No page left to hold the end of the session back for.
  if (logout_inhibitor_ && !has_page_windows()) release_logout();
  if (!graveyard_source_) {
    graveyard_source_ = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* backend = static_cast<Backend*>(self);
          backend->graveyard_source_ = 0;
          backend->clear_graveyard();
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

void Backend::clear_graveyard() {
  graveyard_.clear();
}

void Backend::set_command_router(CommandRouter router) {
  router_ = std::move(router);
}

void Backend::notify(std::string title, std::string body) {
  if (!notifier_) {
    std::string entry = options_.desktop_file_id;
    if (entry.ends_with(".desktop")) {
      entry.resize(entry.size() - std::string_view(".desktop").size());
    }
    notifier_ = std::make_unique<Notifier>(options_.product_name, std::move(entry));
  }
  notifier_->send(g_application_get_dbus_connection(G_APPLICATION(application_.get())),
                  std::move(title), std::move(body));
}

void Backend::set_badge(std::optional<int64_t> count) {
  // A page can change its count many times a second: at most one update per
  // interval goes out, and the last value always does.
  badge_waiting_ = count;
  if (badge_source_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last_badge_ || now - *last_badge_ >= kBadgeInterval) {
    send_badge();
    return;
  }
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(*last_badge_ + kBadgeInterval - now);
  badge_source_ = g_timeout_add(
      static_cast<guint>(wait.count()) + 1,
      [](gpointer self) -> gboolean {
        auto* backend = static_cast<Backend*>(self);
        backend->badge_source_ = 0;
        backend->send_badge();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Backend::send_badge() {
  if (!badge_waiting_) return;
  const std::optional<int64_t> count = *badge_waiting_;
  badge_waiting_.reset();
  last_badge_ = std::chrono::steady_clock::now();
  GDBusConnection* connection =
      g_application_get_dbus_connection(G_APPLICATION(application_.get()));
  if (!connection) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (count && *count > 0) {
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(*count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(TRUE));
  } else {
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(FALSE));
  }
  const std::string app_uri = "application://" + options_.desktop_file_id;
  const std::string path = launcher_object_path(options_.app_id);
  g_dbus_connection_emit_signal(connection, nullptr, path.c_str(),
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
}

void Backend::spawn_process(std::vector<std::string> argv) {
  if (argv.empty()) return;
  std::vector<gchar*> args;
  args.reserve(argv.size() + 1);
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  // The user's programs get the user's environment, not what this process
  // set for itself (its language).
  std::vector<std::string> env = user_environment();
  std::vector<gchar*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // An argument vector, never a shell line; GLib reaps the child itself.
  GError* raw_error = nullptr;
  g_spawn_async(nullptr, args.data(), envp.data(),
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                nullptr, nullptr, nullptr, &raw_error);
  GErrorPtr error(raw_error);  // failures to start are dropped by design
}

void Backend::post_to_gui(std::function<void()> task) {
  post_to_main_loop([closed = gui_closed_, task = std::move(task)] {
    if (!*closed && task) task();
  });
}

void Backend::run_task(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_->mutex);
    ++tasks_->running;
  }
  auto owned = std::make_unique<Task>([count = tasks_, task = std::move(task)] {
    // Counted down even when the task throws.
    struct Done {
      TaskCount& count;
      ~Done() {
        std::lock_guard lock(count.mutex);
        --count.running;
        count.ended.notify_all();
      }
    } done{*count};
    if (task) task();
  });
  g_thread_pool_push(pool_, owned.release(), nullptr);
}

bool Backend::finish_tasks(std::chrono::milliseconds limit) {
  std::unique_lock lock(tasks_->mutex);
  return tasks_->ended.wait_for(lock, limit, [this] { return tasks_->running == 0; });
}

void Backend::hide_windows() {
  // Quitting: whatever a page answers from now on starts nothing.
  *accepting_answers_ = false;
  for (auto& [label, window] : windows_) {
    if (window->alive()) gtk_widget_hide(GTK_WIDGET(window->native_window()));
  }
  // The X server unmaps them now, not at the next turn of a loop that has
  // ended.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

bool Backend::end_pages_and_downloads(std::chrono::steady_clock::time_point deadline) {
  if (!downloads_ || !downloads_->any_running()) return true;
  // The main loop runs again below: nothing may bring a window back or act
  // for the application, which has shut down.
  *gui_closed_ = true;
  destroy_windows();
  // Cancelled, a download's files are gone before this process ends, not
  // left for the engine's network process to clean once it is.
  downloads_->cancel_all();
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  bool late = left.count() <= 0;
  const guint timer = late ? 0
                           : g_timeout_add(
                                 static_cast<guint>(left.count()),
                                 [](gpointer flag) -> gboolean {
                                   *static_cast<bool*>(flag) = true;
                                   return G_SOURCE_REMOVE;
                                 },
                                 &late);
  while (downloads_->any_running() && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(timer);
  if (!downloads_->any_running()) return true;
  // Not waited for any longer: what they wrote goes now, not at the next start.
  downloads_->remove_unfinished_files();
  return false;
}

void Backend::abandon_downloads() {
  *gui_closed_ = true;
  if (downloads_) downloads_->remove_unfinished_files();
}

std::optional<std::string> Backend::downloads_dir() const {
  if (options_.downloads_dir) return options_.downloads_dir->string();
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) {
    return std::string(dir);
  }
  const char* home = g_get_home_dir();
  if (!home || !*home) return std::nullopt;
  return (std::filesystem::path(home) / "Downloads").string();
}

std::optional<std::string> Backend::unwritable_data_dir() const {
  if (!unwritable_data_dir_) return std::nullopt;
  return unwritable_data_dir_->string();
}

void Backend::release_single_instance() {
  release_instance_lock();
}

void Backend::quit() {
  g_application_quit(G_APPLICATION(application_.get()));
}

}  // namespace webview::gtk
