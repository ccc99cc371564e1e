// A stand-in of the desktop's settings portal on the session bus: it owns
// org.freedesktop.portal.Desktop from a connection of its own, answers Read
// and ReadOne for the namespace org.freedesktop.appearance, and announces
// each change with SettingChanged, as the desktop's portal does. Its calls
// are answered from the main context that is the thread's default when it
// is built.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include <gio/gio.h>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk::testing {

class SettingsPortal {
 public:
  // Connects and asks for the name; wait for owned() before relying on it.
  // On the bus at `address`, or the session bus when empty.
  explicit SettingsPortal(std::map<std::string, std::uint32_t> values = {},
                          const std::string& address = {});
  ~SettingsPortal();
  SettingsPortal(const SettingsPortal&) = delete;
  SettingsPortal& operator=(const SettingsPortal&) = delete;

  bool owned() const { return owned_; }
  int reads() const { return reads_; }
  // Changes a value of org.freedesktop.appearance and announces it (from
  // the thread that built the portal).
  void set(const std::string& key, std::uint32_t value);
  // Announces a change only, from any thread, as a desktop in a hurry does.
  void announce(const std::string& key, std::uint32_t value);
  // Waits until everything announced has left for the bus.
  void flush();
  GDBusConnection* connection() const { return bus_.get(); }

  // D-Bus callbacks.
  void call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void name_acquired() { owned_ = true; }

 private:
  GObjectPtr<GDBusConnection> bus_;
  std::map<std::string, std::uint32_t> values_;
  guint object_ = 0;
  guint name_ = 0;
  std::atomic<bool> owned_ = false;
  std::atomic<int> reads_ = 0;
};

}  // namespace webview::gtk::testing
