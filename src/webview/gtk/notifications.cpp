#include "webview/gtk/notifications.h"

#include <map>
#include <optional>
#include <utility>

#include "webview/gtk/gobject_ptr.h"
#include "webview/gtk/notification_body.h"

namespace webview::gtk {

struct Notifier::State {
  struct Kind {
    guint32 last_id = 0;  // the server's id of the last one shown; 0 for none
    bool sending = false;
    std::optional<std::pair<GObjectPtr<GDBusConnection>, std::string>> next;  // latest waiting
  };
  std::string app_name;
  std::string desktop_entry;
  std::map<std::string, Kind, std::less<>> kinds;  // by title
};

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kTimeoutMs = 25000;

struct Call {
  std::weak_ptr<Notifier::State> state;
  GObjectPtr<GDBusConnection> connection;
  std::string title;
  std::string body;
};

void start(std::unique_ptr<Call> call);

bool announces_markup(GVariant* capabilities) {
  if (!capabilities) return false;
  GVariantIter* names = nullptr;
  g_variant_get(capabilities, "(as)", &names);
  bool markup = false;
  const gchar* name = nullptr;
  while (g_variant_iter_loop(names, "&s", &name))
    markup = markup || g_strcmp0(name, "body-markup") == 0;
  g_variant_iter_free(names);
  return markup;
}

// The call of its kind has ended: the latest waiting one goes next.
void finished(const Call& call, std::optional<guint32> id) {
  const auto state = call.state.lock();
  if (!state) return;
  auto& kind = state->kinds[call.title];
  if (id && *id != 0) kind.last_id = *id;
  kind.sending = false;
  if (!kind.next) return;
  auto [connection, body] = std::move(*kind.next);
  kind.next.reset();
  kind.sending = true;
  start(std::make_unique<Call>(Call{state, std::move(connection), call.title, std::move(body)}));
}

void notify(std::unique_ptr<Call> call, bool markup) {
  const auto state = call->state.lock();
  if (!state) return;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!state->desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(state->desktop_entry.c_str()));
  }
  const std::string body = notification_body(call->body, markup);
  const gchar* no_actions[] = {nullptr};
  const guint32 replaces = state->kinds[call->title].last_id;
  // Title and body only: no icon, no action, the server's own expiry.
  GDBusConnection* connection = call->connection.get();
  // Built before the call is handed over: arguments are evaluated in any order.
  GVariant* parameters =
      g_variant_new("(susss^as@a{sv}i)", state->app_name.c_str(), replaces, "", call->title.c_str(),
                    body.c_str(), no_actions, g_variant_builder_end(&hints), -1);
  g_dbus_connection_call(
      connection, kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* raw_error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        GErrorPtr error(raw_error);
        std::optional<guint32> id;
        if (reply) {
          guint32 value = 0;
          g_variant_get(reply, "(u)", &value);
          g_variant_unref(reply);
          id = value;
        }
        finished(*call, id);
      },
      call.release());
}

void start(std::unique_ptr<Call> call) {
  GDBusConnection* connection = call->connection.get();
  // Asked each time: the server may have changed since the last notification.
  g_dbus_connection_call(
      connection, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* raw_error = nullptr;
        GVariant* capabilities =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        GErrorPtr error(raw_error);
        const bool markup = announces_markup(capabilities);
        if (capabilities) g_variant_unref(capabilities);
        notify(std::move(call), markup);
      },
      call.release());
}

}  // namespace

Notifier::Notifier(std::string app_name, std::string desktop_entry)
    : state_(std::make_shared<State>(State{std::move(app_name), std::move(desktop_entry), {}})) {}

void Notifier::send(GDBusConnection* connection, std::string title, std::string body) {
  if (!connection) return;
  auto& kind = state_->kinds[title];
  if (kind.sending) {
    kind.next.emplace(retain(connection), std::move(body));
    return;
  }
  kind.sending = true;
  start(
      std::make_unique<Call>(Call{state_, retain(connection), std::move(title), std::move(body)}));
}

}  // namespace webview::gtk
