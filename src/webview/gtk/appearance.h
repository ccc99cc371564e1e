// The desktop's appearance preferences that GTK 3 does not follow by itself:
// the colour scheme and the contrast published by the settings portal
// (namespace org.freedesktop.appearance), and GTK's high-contrast themes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {

// The portal's colour-scheme values.
enum class ColorScheme : std::uint32_t { no_preference = 0, prefer_dark = 1, prefer_light = 2 };

class Appearance {
 public:
  // Starts following the portal on `bus` (none: GTK's own settings only).
  // Nothing waits for the portal: its answers arrive on the main loop, and
  // until then GTK keeps its own settings. `on_contrast` runs on each change
  // of the high-contrast wish.
  Appearance(GDBusConnection* bus, std::function<void(bool high_contrast)> on_contrast);
  ~Appearance();
  Appearance(const Appearance&) = delete;
  Appearance& operator=(const Appearance&) = delete;

  bool high_contrast() const { return high_contrast_; }

  // Portal events; public for the D-Bus callbacks.
  void portal_appeared(const char* owner);
  void portal_vanished();
  void setting(std::string_view key, GVariant* value);
  void theme_changed();

 private:
  void read(const char* key, const char* method);
  void update_contrast();

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GtkSettings> settings_;
  std::function<void(bool)> on_contrast_;
  GObjectPtr<GCancellable> cancellable_;
  guint watch_ = 0;
  guint subscription_ = 0;
  // GTK's own dark preference (its theme, settings.ini…) while the portal's
  // choice replaces it; given back when the desktop has no preference.
  std::optional<bool> gtk_prefers_dark_;
  bool portal_contrast_ = false;
  bool high_contrast_ = false;
};

}  // namespace webview::gtk
