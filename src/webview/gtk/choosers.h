// The file and colour choosers a page's form fields ask for, as dialogs of
// the application over its window rather than the engine's modal ones.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webview::gtk {

// The dialogs for the requests, not shown yet.
GtkWidget* new_file_chooser(GtkWindow* parent, WebKitFileChooserRequest* request);
GtkWidget* new_color_chooser(GtkWindow* parent, WebKitColorChooserRequest* request);

// Hands the user's choice to the engine, or cancels the request; true when
// something was chosen.
bool answer_file_chooser(WebKitFileChooserRequest* request, GtkWidget* dialog, int response);
bool answer_color_chooser(WebKitColorChooserRequest* request, GtkWidget* dialog, int response);

}  // namespace webview::gtk
