// Printing a page through the system's print dialog.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {

// Runs the dialog over `parent` and prints the view's page as chosen there.
// The dialog runs a loop of its own: the caller must not rely on anything
// that a window closed meanwhile would take away. `kept` holds the settings
// of the last print (printer, copies, file…), offered again next time.
void print_page(WebKitWebView* view, GtkWindow* parent, GObjectPtr<GtkPrintSettings>& kept);

}  // namespace webview::gtk
