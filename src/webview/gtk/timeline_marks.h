// Start-up marks of a window (see timeline/timeline.h): shown, and each step
// of its page loads. Nothing is connected when marks are off.
#pragma once

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace webview::gtk {

void mark_window_events(GtkWidget* window, WebKitWebView* view, const std::string& label);

}  // namespace webview::gtk
