// Printing a page through the system's print dialog, shown without a loop of
// its own: the caller keeps the dialog and answers it when it responds.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {

// The print dialog over `parent`, not shown yet, offering `kept` (the
// settings of the last print: printer, copies, file…) when there are some.
GtkWidget* new_print_dialog(GtkWindow* parent, GtkPrintSettings* kept);

// After the dialog's « Imprimer »: prints the view's page as chosen there
// and returns the settings to offer next time. The engine carries the print
// on by itself.
GObjectPtr<GtkPrintSettings> print_as_chosen(WebKitWebView* view, GtkWidget* dialog);

}  // namespace webview::gtk
