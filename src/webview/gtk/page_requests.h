// What the engine's requests of a page mean in the seam's plain terms:
// permission requests and failed loads.
#pragma once

#include <webkit2/webkit2.h>

#include "webview/types.h"

namespace webview::gtk {

// The kind of a permission request and the origin of the page shown by the
// view (the engine does not say which frame asks; see frame_guard.h).
PermissionRequest describe_permission(WebKitWebView* view, WebKitPermissionRequest* request);

// The kind of a failure reported by the engine for a load.
LoadFailureKind failure_kind(const GError* error);

// Whether the engine's failure is the load being stopped or replaced (by the
// user, a new load or a download), which no error page should follow.
bool is_interruption(const GError* error);

}  // namespace webview::gtk
