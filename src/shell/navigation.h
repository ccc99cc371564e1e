// What a platform page window may show: its own server's platform pages, the
// two reserved routes, and nothing else; the rest goes to the system.
#pragma once

#include <string_view>

#include "shell/context.h"
#include "url/url.h"
#include "webview/app.h"

namespace shell {

// The navigation decision of a window built with `server`: true to proceed.
// Runs on the GUI thread while the engine waits; it only starts things.
bool on_platform_navigation(Context& context, const url::Origin& server, const url::Url& target);

// "/" exactly, or a path under one of the platform's prefixes (byte-exact).
bool is_platform_path(std::string_view path);

// Hands http, https, mailto and tel URLs to the system opener; drops the rest.
void open_external(webview::App& app, const url::Url& target);

}  // namespace shell
