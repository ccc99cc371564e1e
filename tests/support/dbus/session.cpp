#include "session.h"

namespace test_dbus {

// Opens a connection separate from GLib's shared one. The message-bus flag makes it say hello and
// get a unique name of its own. Any error is discarded, and the caller sees only null.
GDBusConnection* new_session_connection() {
  GError* error = nullptr;
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (!address) return nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  g_clear_error(&error);
  return connection;
}

std::string shared_session_name() {
  // g_bus_get_sync hands back the process-wide singleton with an added reference, so the unref
  // below drops only that reference.
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!shared) return {};
  std::string name = g_dbus_connection_get_unique_name(shared);
  g_object_unref(shared);
  return name;
}

}  // namespace test_dbus
