/*
 * Polls the bus daemon's NameHasOwner every 20 ms until the name has no owner or the limit passes,
 * on the session connection from g_bus_get_sync, which it unreferences at the end.
 */
#include "session_bus.h"

#include <gio/gio.h>

#include <thread>

namespace bench {

void wait_until_unowned(const std::string& name, std::chrono::milliseconds limit) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // With no session bus there is nothing to wait for, so it returns at once.
  if (!bus) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    // A failed call leaves owned FALSE, which ends the wait as if the name were free.
    if (!owned) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  g_object_unref(bus);
}

}  // namespace bench
