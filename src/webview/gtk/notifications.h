// Desktop notifications through the freedesktop.org notification server of
// the session bus, asked first whether it reads the body as markup.
#pragma once

#include <memory>
#include <string>

#include <gio/gio.h>

namespace webview::gtk {

// Each title is a kind of notification: a new one replaces the last of its
// kind when the server still shows it, instead of stacking beside it, and
// while one is on its way only the latest of its kind waits behind it.
class Notifier {
 public:
  Notifier(std::string app_name, std::string desktop_entry);

  // Sends a notification (title and body only) without waiting; failures,
  // and a connection that is null, are ignored.
  void send(GDBusConnection* connection, std::string title, std::string body);

  struct State;

 private:
  // Shared with the calls on their way, which may end after this object.
  std::shared_ptr<State> state_;
};

}  // namespace webview::gtk
