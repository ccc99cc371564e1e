// Desktop notifications through the freedesktop.org notification server of
// the session bus, asked first whether it reads the body as markup.
#pragma once

#include <string>

#include <gio/gio.h>

namespace webview::gtk {

// Sends one notification (title and body only) without waiting; failures,
// and a connection that is null, are ignored.
void send_notification(GDBusConnection* connection, std::string app_name, std::string desktop_entry,
                       std::string title, std::string body);

}  // namespace webview::gtk
