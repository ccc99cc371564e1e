// Key presses delivered to a real window the way the window system's are:
// through GTK's main event dispatch, with the key code and level the
// keyboard map gives the key, so that accelerators, the focused web view and
// the page see what they would see from a keyboard.
#pragma once

#include <string_view>

#include <gtk/gtk.h>

#include "webview/window.h"

namespace webview::gtk::testing {

// Presses and releases `keyval` with `modifiers` held. Shift or Num Lock is
// added when the keyboard map needs it to reach the key (GDK_KEY_plus is
// Shift+= on a US map, GDK_KEY_KP_0 needs Num Lock). False when no key of
// the map produces `keyval`.
bool press_key(webview::Window& window, guint keyval,
               GdkModifierType modifiers = GdkModifierType{});
// Types ASCII text into the window, one key press per character.
bool type_text(webview::Window& window, std::string_view text);
// The same into any toplevel of the process (a dialog).
bool press_key(GtkWindow* toplevel, guint keyval, GdkModifierType modifiers = GdkModifierType{});

}  // namespace webview::gtk::testing
