// The desktop's appearance preferences that GTK 3 does not follow by itself:
// the colour scheme and the contrast published by the settings portal
// (namespace org.freedesktop.appearance), and GTK's high-contrast themes.
#pragma once

#include <chrono>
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
  // Changes are applied at most this often: a desktop (or any peer of the
  // bus) that sends them in a flood costs one theme change per interval,
  // with its last word, instead of one for each.
  static constexpr std::chrono::milliseconds kInterval{200};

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
  // Applies what changed now, or once the interval since the last time is over.
  void apply_soon();
  void apply();
  void apply_color_scheme(std::optional<std::uint32_t> value);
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
  // Changes not applied yet: each key's last value (none: no preference).
  std::optional<std::optional<std::uint32_t>> pending_color_scheme_;
  std::optional<std::optional<std::uint32_t>> pending_contrast_;
  bool pending_theme_ = false;
  guint apply_source_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_applied_;
};

}  // namespace webview::gtk
