#include "badge_listener.h"

#include "session.h"

namespace test_dbus {

BadgeListener::BadgeListener() : connection_(new_session_connection()) {
  if (!connection_) return;
  // Only the signals of this process's application: tests running beside
  // this one on the shared bus send theirs for the same application.
  const std::string sender = shared_session_name();
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_, sender.empty() ? nullptr : sender.c_str(), "com.canonical.Unity.LauncherEntry",
      "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &BadgeListener::on_update, this,
      nullptr);
  // A round trip after the match rule: the bus has it before any emission.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

BadgeListener::~BadgeListener() {
  if (!connection_) return;
  g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  g_object_unref(connection_);
}

void BadgeListener::on_update(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer self) {
  auto& listener = *static_cast<BadgeListener*>(self);
  char* printed = g_variant_print(parameters, FALSE);
  listener.printed_.emplace_back(printed);
  g_free(printed);
  const char* uri = nullptr;
  GVariant* properties = nullptr;
  g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
  gboolean visible = FALSE;
  gint64 count = 0;
  g_variant_lookup(properties, "count-visible", "b", &visible);
  g_variant_lookup(properties, "count", "x", &count);
  g_variant_unref(properties);
  listener.updates_.push_back(visible ? std::to_string(count) : "-");
}

}  // namespace test_dbus
