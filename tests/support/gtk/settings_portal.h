// A stand-in of the desktop's settings portal on the session bus: it owns
// org.freedesktop.portal.Desktop from a connection of its own, answers Read
// and ReadOne for the namespace org.freedesktop.appearance, and announces
// each change with SettingChanged, as the desktop's portal does.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <gio/gio.h>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk::testing {

class SettingsPortal {
 public:
  // Connects and asks for the name; wait for owned() before relying on it.
  explicit SettingsPortal(std::map<std::string, std::uint32_t> values = {});
  ~SettingsPortal();
  SettingsPortal(const SettingsPortal&) = delete;
  SettingsPortal& operator=(const SettingsPortal&) = delete;

  bool owned() const { return owned_; }
  int reads() const { return reads_; }
  // Changes a value of org.freedesktop.appearance and announces it.
  void set(const std::string& key, std::uint32_t value);

  // D-Bus callbacks.
  void call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void name_acquired() { owned_ = true; }

 private:
  GObjectPtr<GDBusConnection> bus_;
  std::map<std::string, std::uint32_t> values_;
  guint object_ = 0;
  guint name_ = 0;
  bool owned_ = false;
  int reads_ = 0;
};

}  // namespace webview::gtk::testing
