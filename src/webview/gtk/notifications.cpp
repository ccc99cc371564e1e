#include "webview/gtk/notifications.h"

#include <memory>

#include "webview/gtk/gobject_ptr.h"
#include "webview/gtk/notification_body.h"

namespace webview::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kTimeoutMs = 25000;

struct Pending {
  GObjectPtr<GDBusConnection> connection;
  std::string app_name;
  std::string desktop_entry;
  std::string title;
  std::string body;
};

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

void notify(std::unique_ptr<Pending> pending, bool markup) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!pending->desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(pending->desktop_entry.c_str()));
  }
  const std::string body = notification_body(pending->body, markup);
  const gchar* no_actions[] = {nullptr};
  // Title and body only: no icon, no action, the server's own expiry; a new
  // notification each time (replaces nothing).
  g_dbus_connection_call(
      pending->connection.get(), kService, kPath, kInterface, "Notify",
      g_variant_new("(susss^as@a{sv}i)", pending->app_name.c_str(), 0u, "", pending->title.c_str(),
                    body.c_str(), no_actions, g_variant_builder_end(&hints), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr, nullptr);
}

}  // namespace

void send_notification(GDBusConnection* connection, std::string app_name, std::string desktop_entry,
                       std::string title, std::string body) {
  if (!connection) return;
  auto pending = std::make_unique<Pending>(Pending{retain(connection), std::move(app_name),
                                                   std::move(desktop_entry), std::move(title),
                                                   std::move(body)});
  // Asked each time: the server may have changed since the last notification.
  g_dbus_connection_call(
      connection, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* raw_error = nullptr;
        GVariant* capabilities =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
        GErrorPtr error(raw_error);
        const bool markup = announces_markup(capabilities);
        if (capabilities) g_variant_unref(capabilities);
        notify(std::move(pending), markup);
      },
      pending.release());
}

}  // namespace webview::gtk
