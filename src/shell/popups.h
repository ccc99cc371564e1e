// New-window requests of platform pages: popups on the same server, the
// system for everything else. The engine never gets a window of its own.
#pragma once

#include <memory>

#include "shell/context.h"
#include "shell/pace.h"
#include "url/url.h"

namespace shell {

// Decides a new-window request of a window built with `server`. Returns at
// once; a popup is built later by a task.
// A request the page alone made goes through `pace`, shared with the popup.
void on_platform_new_window(Context& context, const url::Origin& server, const url::Url& target,
                            std::shared_ptr<Pace> pace = nullptr,
                            webview::Started started = webview::Started::by_user);

// Builds the next "popup-N" window on the GUI thread. Call from a task.
// The popup shares `pace` with its opener (a new one when null).
void open_popup(Context& context, const url::Url& target, const url::Origin& server,
                std::shared_ptr<Pace> pace = nullptr);

}  // namespace shell
