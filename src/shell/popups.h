// New-window requests of platform pages: popups on the same server, the
// system for everything else. The engine never gets a window of its own.
#pragma once

#include "shell/context.h"
#include "url/url.h"

namespace shell {

// Decides a new-window request of a window built with `server`. Returns at
// once; a popup is built later by a task.
void on_platform_new_window(Context& context, const url::Origin& server, const url::Url& target);

// Builds the next "popup-N" window on the GUI thread. Call from a task.
void open_popup(Context& context, const url::Url& target, const url::Origin& server);

}  // namespace shell
