#include "webview/gtk/key_routing.h"

#include <array>

namespace webview::gtk {
namespace {

struct AppKey {
  guint keyval;
  GdkModifierType modifiers;
};

// Keys that belong to the application whatever the page does. A page may
// give its own meaning to any other shortcut (the platform's editors undo,
// copy, select and format with theirs), but it must never be able to keep
// the user inside: the ways out stay the application's.
//  - Ctrl+Q quits: the way out of a page that misbehaves.
//  - Ctrl+W closes the window: the same for one window; the platform
//    window's close keeps its own rules (size saved, launcher shown back).
constexpr std::array<AppKey, 2> kApplicationKeys{{
    {GDK_KEY_q, GDK_CONTROL_MASK},
    {GDK_KEY_w, GDK_CONTROL_MASK},
}};

}  // namespace

bool is_application_key(GdkKeymap* keymap, const GdkEventKey& event) {
  // The key as the layout reads it, without the modifiers that only chose
  // its symbol (AltGr, Shift on a punctuation key). Caps Lock is left out:
  // Ctrl+Q stays Ctrl+Q with it, while Ctrl+Shift+Q is another key.
  const auto state = static_cast<GdkModifierType>(event.state & ~GDK_LOCK_MASK);
  guint keyval = event.keyval;
  GdkModifierType consumed{};
  if (keymap) {
    gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, state, event.group, &keyval,
                                        nullptr, nullptr, &consumed);
  }
  const auto mask = static_cast<GdkModifierType>(
      (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK) & ~consumed);
  const auto modifiers = static_cast<GdkModifierType>(state & mask);
  for (const AppKey& key : kApplicationKeys) {
    if (key.keyval == keyval && key.modifiers == modifiers) return true;
  }
  return false;
}

gboolean route_key_press(GtkWindow* window, GtkWidget* web_view, GdkEventKey* event) {
  if (gtk_window_get_focus(window) != web_view) return GDK_EVENT_PROPAGATE;  // GTK's order
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)));
  if (is_application_key(keymap, *event)) {
    if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
  }
  if (gtk_window_propagate_key_event(window, event)) return GDK_EVENT_STOP;
  // The page declined the key. Stop here in every case: GTK's default
  // handler would hand it to the view again, and the page would see it twice.
  if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return GDK_EVENT_STOP;
}

}  // namespace webview::gtk
