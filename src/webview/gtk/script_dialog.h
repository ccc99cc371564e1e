// A page's alert, confirm, prompt and leave-page question, as a dialog of
// the application over its window rather than the engine's own.
#pragma once

#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webview::gtk {

// The dialog for `request`, not shown yet; `site` names the page's host in
// its title, so that a page cannot pass its text off as the application's.
GtkWidget* new_script_dialog(GtkWindow* parent, WebKitScriptDialog* request, std::string_view site);

// Hands the user's answer to the engine (the page's script goes on) and
// tells whether it was a yes: an alert has none, only a dismissal.
bool answer_script_dialog(WebKitScriptDialog* request, GtkWidget* dialog, int response);

}  // namespace webview::gtk
