// Who gets a key press in a window that shows a web view: the page first,
// the menu's accelerators only for what the page leaves alone.
#pragma once

#include <gtk/gtk.h>

namespace webview::gtk {

// True for the few keys that belong to the application whatever the page
// does (see the list in key_routing.cpp).
bool is_application_key(GdkKeymap* keymap, const GdkEventKey& event);

// The window's key-press handler while `web_view` has the focus. GTK's own
// order runs accelerators before the focused widget; this one hands the key
// to the page first. WebKitGTK takes every key it is given and, once the
// page has declined it (no preventDefault, no editing command), sends the
// same event through the window again with the view letting it pass: only
// then do accelerators run. Returns what the signal handler returns.
gboolean route_key_press(GtkWindow* window, GtkWidget* web_view, GdkEventKey* event);

}  // namespace webview::gtk
