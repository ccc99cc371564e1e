// Dialogs of the program as a user finds them: the message dialog shown
// over a window.
#pragma once

#include <gtk/gtk.h>

#include "webview/window.h"

namespace webview::gtk::testing {

// The visible message dialog over the window (its transient parent), if any.
GtkWindow* message_dialog_over(webview::Window& window);

}  // namespace webview::gtk::testing
