// What a platform page window may show: its own server's platform pages, the
// two reserved routes, and nothing else; the rest goes to the system.
#pragma once

#include <string_view>

#include "shell/context.h"
#include "shell/pace.h"
#include "url/url.h"
#include "webview/app.h"

namespace shell {

// The navigation decision of a window built with `server`: true to proceed.
// Runs on the GUI thread while the engine waits; it only starts things.
// Hand-offs to the system that the page alone asks for go through `pace`.
bool on_platform_navigation(Context& context, const url::Origin& server, const url::Url& target,
                            Pace* pace = nullptr,
                            webview::Started started = webview::Started::by_user);

// "/" exactly, or a path under one of the platform's prefixes (byte-exact).
bool is_platform_path(std::string_view path);

// A platform page of the server: its origin and a platform path.
bool is_platform_page(const url::Origin& server, const url::Url& target);

// Hands http, https, mailto and tel URLs to the system opener; drops the rest.
void open_external(webview::App& app, const url::Url& target);

}  // namespace shell
