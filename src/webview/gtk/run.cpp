#include "webview/gtk/run.h"

#include <glib-unix.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "logging/debug_log.h"
#include "webview/gtk/backend.h"
#include "webview/gtk/headroom.h"
#include "webview/gtk/instance_lock.h"
#include "webview/gtk/languages.h"

namespace webview::gtk {
namespace {

// From the end of the loop to the end of the process, at most: downloads
// being cancelled and background tasks are not waited for any longer.
constexpr std::chrono::milliseconds kQuitWait{1500};

struct RunState {
  Options options;
  StartupHook startup;
  SecondLaunchHook second_launch;
  ShutdownHook shutdown;
  GDBusConnection* bus = nullptr;
  std::unique_ptr<Backend> backend;
  std::optional<std::string> error;
  bool started = false;
  // Set when the loop has ended; the process ends by then.
  std::optional<std::chrono::steady_clock::time_point> quit_deadline;
  GApplication* application = nullptr;
  // Ended by a signal, which the engine's processes may have had too.
  bool signalled = false;
};

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv.get()[i]);
  return args;
}

void on_startup(GApplication* application, gpointer data) {
  auto& state = *static_cast<RunState*>(data);
  auto backend = Backend::create_for(state.options, GTK_APPLICATION(application));
  if (!backend) {
    state.error = backend.error();
    return;
  }
  state.backend = std::move(*backend);
}

int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                    gpointer data) {
  auto& state = *static_cast<RunState*>(data);
  if (!state.backend) {
    if (!state.error) state.error = "Application non initialisée.";
    g_application_quit(application);
    return 1;
  }
  // Quitting runs the loop a last time for the downloads: a copy launched
  // meanwhile is not served by one about to end.
  if (state.quit_deadline) return 1;
  if (g_application_command_line_get_is_remote(command_line)) {
    const char* cwd = g_application_command_line_get_cwd(command_line);
    if (state.second_launch) {
      state.second_launch(*state.backend, arguments_of(command_line), cwd ? cwd : "");
    }
    return 0;
  }
  if (state.started) return 0;
  state.started = true;
  // Held while the hook runs so that the application cannot end in between.
  g_application_hold(application);
  auto result = state.startup ? state.startup(*state.backend, arguments_of(command_line))
                              : std::expected<void, std::string>{};
  g_application_release(application);
  if (!result) {
    state.error = result.error();
    g_application_quit(application);
    return 1;
  }
  return 0;
}

// The loop has ended; a copy launched from now on must become the running
// copy, and nothing of this one may stay on screen.
void on_shutdown(GApplication* application, gpointer data) {
  auto& state = *static_cast<RunState*>(data);
  state.quit_deadline = std::chrono::steady_clock::now() + kQuitWait;
  logging::message("quitting: windows hidden, running-copy claim released");
  if (state.backend) state.backend->hide_windows();
  release_instance_lock();
  if (state.bus && g_application_get_is_registered(application) &&
      !g_application_get_is_remote(application)) {
    GError* raw_error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        state.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", g_application_get_application_id(application)),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &raw_error);
    GErrorPtr error(raw_error);  // the bus gone: nothing left to release
    if (reply) g_variant_unref(reply);
  }
  if (state.shutdown) state.shutdown();
  if (state.backend && state.signalled) {
    state.backend->abandon_downloads();
    logging::message("quitting: partial files of downloads under way removed");
  } else if (state.backend) {
    // Partial files of cancelled downloads are removed by the engine.
    const bool ended = state.backend->end_pages_and_downloads(*state.quit_deadline);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *state.quit_deadline - std::chrono::steady_clock::now());
    logging::message(std::string(ended ? "quitting: downloads ended, "
                                       : "quitting: downloads still running, not waited for, ") +
                     std::to_string(left.count()) + " ms left");
  }
}

// The session ending (SIGTERM), Ctrl+C in a terminal (SIGINT) or the
// terminal closing (SIGHUP): the program ends as with « Quitter », and the
// partial files of its downloads go. No page is asked first: nobody would
// be there to answer.
gboolean on_end_signal(gpointer data) {
  auto& state = *static_cast<RunState*>(data);
  logging::message("quitting: asked by a signal");
  state.signalled = true;
  g_application_quit(state.application);
  return G_SOURCE_CONTINUE;
}

// Whether a session manager of the GNOME kind runs on the bus (GNOME, MATE,
// Cinnamon): asked elsewhere, GTK would warn at each start.
bool session_manager_runs(GDBusConnection* bus) {
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.gnome.SessionManager"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

std::expected<int, std::string> run(Options options, int argc, char** argv, StartupHook startup,
                                    SecondLaunchHook second_launch, ShutdownHook shutdown) {
  if (!g_application_id_is_valid(options.app_id.c_str())) {
    return std::unexpected("Identifiant d’application invalide : " + options.app_id + ".");
  }
  // Before GTK reads the locale, and before any thread could read the
  // environment.
  speak_french();
  // The desktop matches windows to the launcher entry by program name.
  g_set_prgname(options.app_id.c_str());
  g_set_application_name(options.product_name.c_str());
  // Every window costs descriptors here: the hard limit, not the soft one.
  raise_open_file_limit();

  // Without a session bus GApplication runs every copy as the first one, and
  // two copies would write the same settings: a lock file decides instead.
  // The bus kept here is the one the application then registers on.
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr bus_error(raw_error);
  if (options.unique && !bus &&
      // $XDG_RUNTIME_DIR, or GLib's fallback (the user's cache folder).
      acquire_instance_lock(g_get_user_runtime_dir(), options.app_id) == InstanceLock::taken) {
    return std::unexpected(options.product_name +
                           " est déjà ouvert : sans bus de session, cette copie ne peut pas lui "
                           "transmettre ses arguments.");
  }

  auto state = std::make_unique<RunState>();
  state->startup = std::move(startup);
  state->second_launch = std::move(second_launch);
  state->shutdown = std::move(shutdown);
  state->bus = bus.get();
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!options.unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  GObjectPtr<GtkApplication> application =
      adopt(gtk_application_new(options.app_id.c_str(), flags));
  state->options = std::move(options);
  state->application = G_APPLICATION(application.get());

  // Registered with the session manager, the application hears when the
  // session is about to end, and its pages can hold that back.
  if (bus && session_manager_runs(bus.get()))
    g_object_set(application.get(), "register-session", TRUE, nullptr);
  g_signal_connect(application.get(), "startup", G_CALLBACK(on_startup), state.get());
  g_signal_connect(application.get(), "command-line", G_CALLBACK(on_command_line), state.get());
  g_signal_connect(application.get(), "shutdown", G_CALLBACK(on_shutdown), state.get());
  std::vector<guint> signal_sources;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    signal_sources.push_back(g_unix_signal_add(signal, on_end_signal, state.get()));
  const int status = g_application_run(G_APPLICATION(application.get()), argc, argv);
  for (const guint source : signal_sources) g_source_remove(source);
  g_signal_handlers_disconnect_by_data(application.get(), state.get());
  // Transfers were told to stop by the shutdown hook and end within about a
  // second; a task that still runs past the deadline is not waited for.
  const auto left = state->quit_deadline
                        ? std::chrono::ceil<std::chrono::milliseconds>(
                              *state->quit_deadline - std::chrono::steady_clock::now())
                        : kQuitWait;
  if (state->backend &&
      !state->backend->finish_tasks(std::max(left, std::chrono::milliseconds(0)))) {
    logging::message("quitting: background tasks still running, not waited for");
    std::fflush(nullptr);
    std::_Exit(state->error ? EXIT_FAILURE : status);
  }
  state->backend.reset();

  if (state->error) return std::unexpected(*state->error);
  return status;
}

}  // namespace webview::gtk
