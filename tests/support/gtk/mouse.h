// Mouse clicks delivered to a real web view the way the window system's are:
// through GTK's main event dispatch, on the view's own window.
#pragma once

#include "webview/window.h"

namespace webview::gtk::testing {

// Presses and releases the right button at (x, y), in the view's logical
// pixels. False when the view is not realized.
bool right_click(webview::Window& window, double x, double y);

}  // namespace webview::gtk::testing
