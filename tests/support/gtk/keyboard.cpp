/*
 * Simulates keyboard input for a real GTK window. press_key first checks that the window is
 * realized, then uses locate to find a key in the display's keyboard map that produces the
 * requested keyval. dispatch then builds a press event and a release event from that key and
 * passes them to gtk_main_do_event, the same entry point window-system events use. type_text
 * presses one key per byte and stops at the first byte that no key in the map produces; bytes
 * typed before that have already been delivered.
 */
#include "keyboard.h"

#include <array>
#include <memory>
#include <optional>

#include "webview/gtk/window_impl.h"

namespace webview::gtk::testing {
namespace {

// Every event made by gdk_event_new is freed here, and gdk_event_free also drops the window
// reference that dispatch adds.
struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

struct Located {
  guint16 keycode;
  guint8 group;
  GdkModifierType state;
};

// A key of the map and the extra modifiers that make it produce `keyval`.
std::optional<Located> locate(GdkKeymap* keymap, guint keyval, GdkModifierType modifiers) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count)) return std::nullopt;
  // GDK allocates the entry array, and it must be released with g_free on every return path.
  std::unique_ptr<GdkKeymapKey, decltype(&g_free)> owned(keys, &g_free);
  constexpr std::array<GdkModifierType, 4> kExtras{
      GdkModifierType{}, GDK_SHIFT_MASK, GDK_MOD2_MASK,
      static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_MOD2_MASK)};
  for (const GdkModifierType extra : kExtras) {
    for (gint i = 0; i < count; ++i) {
      const auto state = static_cast<GdkModifierType>(modifiers | extra);
      guint produced = 0;
      if (gdk_keymap_translate_keyboard_state(keymap, keys[i].keycode, state, keys[i].group,
                                              &produced, nullptr, nullptr, nullptr) &&
          produced == keyval) {
        return Located{static_cast<guint16>(keys[i].keycode), static_cast<guint8>(keys[i].group),
                       state};
      }
    }
  }
  return std::nullopt;
}

void dispatch(GtkWidget* toplevel, GdkEventType type, guint keyval, const Located& key) {
  EventPtr event(gdk_event_new(type));
  GdkWindow* window = gtk_widget_get_window(toplevel);
  // The event holds its own reference to the window, which gdk_event_free releases.
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = FALSE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = key.state;
  event->key.keyval = keyval;
  event->key.hardware_keycode = key.keycode;
  event->key.group = key.group;
  GdkDisplay* display = gtk_widget_get_display(toplevel);
  // The event gets the default seat's keyboard as its device, as events from the window system
  // carry one.
  gdk_event_set_device(event.get(), gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event.get());
}

}  // namespace

bool press_key(webview::Window& window, guint keyval, GdkModifierType modifiers) {
  return press_key(static_cast<WindowImpl&>(window).native_window(), keyval, modifiers);
}

bool type_text(webview::Window& window, std::string_view text) {
  for (const char c : text)
    if (!press_key(window, gdk_unicode_to_keyval(static_cast<unsigned char>(c)))) return false;
  return true;
}

bool press_key(GtkWindow* window, guint keyval, GdkModifierType modifiers) {
  GtkWidget* toplevel = GTK_WIDGET(window);
  // An unrealized window has no GdkWindow to address the event to.
  if (!gtk_widget_get_realized(toplevel)) return false;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(toplevel));
  const auto key = locate(keymap, keyval, modifiers);
  if (!key) return false;
  // The window may close on the press: hold it until the release is sent.
  g_object_ref(toplevel);
  dispatch(toplevel, GDK_KEY_PRESS, keyval, *key);
  // If the press closed the window, it is no longer realized, and no release is sent.
  if (gtk_widget_get_realized(toplevel)) dispatch(toplevel, GDK_KEY_RELEASE, keyval, *key);
  g_object_unref(toplevel);
  return true;
}

}  // namespace webview::gtk::testing
