// A connection of a test's own to the session bus.
#pragma once

#include <gio/gio.h>

#include <string>

namespace test_dbus {

// A new connection to the session bus, apart from the process's shared one
// (null without a bus). Its calls and signals are dispatched in the main
// context of the thread that makes it.
GDBusConnection* new_session_connection();

// The unique name of this process's shared session connection, the one GLib
// and GTK use (empty without a bus).
std::string shared_session_name();

}  // namespace test_dbus
