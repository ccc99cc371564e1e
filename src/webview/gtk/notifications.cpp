/*
 * Sends desktop notifications over D-Bus one at a time per title. send starts a chain of two
 * asynchronous calls, GetCapabilities then Notify, carried by a heap-allocated Call that each
 * reply callback takes over. Per-title state in the shared State records whether a call is on its
 * way, the server's id of the last notification (sent as the id to replace), and the latest body
 * waiting. finished sends that waiting body once the chain ends. Calls hold State only weakly, so
 * a chain that ends after the Notifier is gone stops without touching it.
 */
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
    // Only one notification waits: a newer send overwrites it, so the bodies in between are
    // dropped.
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
// Limit for each D-Bus call. On a timeout the reply is null and the chain still goes on to its
// end.
constexpr int kTimeoutMs = 25000;

struct Call {
  std::weak_ptr<Notifier::State> state;
  GObjectPtr<GDBusConnection> connection;
  std::string title;
  std::string body;
};

void start(std::unique_ptr<Call> call);

// Whether "body-markup" is among the server's capabilities; a failed call (null reply) counts as
// no markup.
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
  // An id of 0 or a failed Notify keeps the previous last_id, so the next notification still tries
  // to replace the last one shown.
  if (id && *id != 0) kind.last_id = *id;
  kind.sending = false;
  if (!kind.next) return;
  // The waiting body is taken out and the kind marked sending again before start, so a send
  // arriving meanwhile waits behind it.
  auto [connection, body] = std::move(*kind.next);
  kind.next.reset();
  kind.sending = true;
  start(std::make_unique<Call>(Call{state, std::move(connection), call.title, std::move(body)}));
}

using Then = void (*)(std::unique_ptr<Call> call, GVariant* reply);

// Calls a method of the notification server; `then` gets the call back with
// the reply, null when the call failed.
void call_server(std::unique_ptr<Call> call, const char* method, GVariant* parameters,
                 const GVariantType* reply_type, Then then) {
  // Pending owns the Call during the asynchronous call: it is released into GLib's user data, then
  // owned again in the callback, which frees it once `then` returns.
  struct Pending {
    std::unique_ptr<Call> call;
    Then then;
  };
  GDBusConnection* connection = call->connection.get();
  auto pending = std::make_unique<Pending>(Pending{std::move(call), then});
  // A floating `parameters` variant is consumed by the call; it is null for methods without
  // arguments.
  g_dbus_connection_call(
      connection, kService, kPath, kInterface, method, parameters, reply_type,
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* raw_error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        GErrorPtr error(raw_error);
        // The reply is only lent to `then` and is unreferenced after it returns; the error is
        // freed by GErrorPtr and otherwise ignored.
        pending->then(std::move(pending->call), reply);
        if (reply) g_variant_unref(reply);
      },
      pending.release());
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
  // A last_id of 0 asks the server for a new notification instead of replacing one.
  const guint32 replaces = state->kinds[call->title].last_id;
  // Title and body only: no icon, no action, the server's own expiry.
  // Built before the call is handed over: arguments are evaluated in any order.
  GVariant* parameters =
      g_variant_new("(susss^as@a{sv}i)", state->app_name.c_str(), replaces, "", call->title.c_str(),
                    body.c_str(), no_actions, g_variant_builder_end(&hints), -1);
  call_server(std::move(call), "Notify", parameters, G_VARIANT_TYPE("(u)"),
              [](std::unique_ptr<Call> call, GVariant* reply) {
                std::optional<guint32> id;
                if (reply) {
                  guint32 value = 0;
                  g_variant_get(reply, "(u)", &value);
                  id = value;
                }
                finished(*call, id);
              });
}

// Begins the chain for one call: capabilities first, then Notify with the body escaped or not.
void start(std::unique_ptr<Call> call) {
  // Asked each time: the server may have changed since the last notification.
  call_server(std::move(call), "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
              [](std::unique_ptr<Call> call, GVariant* capabilities) {
                notify(std::move(call), announces_markup(capabilities));
              });
}

}  // namespace

Notifier::Notifier(std::string app_name, std::string desktop_entry)
    : state_(std::make_shared<State>(State{std::move(app_name), std::move(desktop_entry), {}})) {}

// A null connection does nothing. While a notification of this title is on its way, the new body
// only replaces the waiting one; otherwise the kind is marked sending and the chain starts. retain
// keeps the connection alive for the calls.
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
