// The engine's own page menu cut to what a click could do: items that save
// an address or open it in a new window stay only for the platform's pages
// of the window's server; every other item acts as a click would, through
// the window's policies.
#pragma once

#include <functional>

#include <webkit2/webkit2.h>

#include "url/url.h"

namespace webview::gtk {

// Removes from `menu` (and its submenus) every item that would save or open
// elsewhere an address for which `platform_page` is false, then the
// separators left over.
void restrict_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit,
                           const std::function<bool(const url::Url&)>& platform_page);

}  // namespace webview::gtk
