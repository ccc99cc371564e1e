// The launcher window "settings": its attributes and its two handlers.
#pragma once

#include "shell/context.h"
#include "url/url.h"
#include "webview/types.h"

namespace app {

// The launcher window as the start-up creates it; navigation goes through
// on_launcher_navigation.
webview::WindowSpec launcher_window_spec(shell::Context& context);

// Only the embedded pages may load; the install route starts the update
// installation. Nothing is handed elsewhere.
bool on_launcher_navigation(shell::Context& context, const url::Url& target);

// Close request: refused (and the window hidden) while the platform window
// exists. Returns true when the close may go ahead.
bool on_launcher_close(shell::Context& context);

}  // namespace app
