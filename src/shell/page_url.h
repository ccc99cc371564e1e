// The first URL of a new platform window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace shell {

// The path a route loads on its server, as the URL parser resolves it (dot
// segments, percent-encoded dots, backslashes); none when the route does not
// stay on the server it is resolved against. Rules about routes judge this
// path, never the route's text.
std::optional<std::string> route_path(std::string_view route);

// "/__zeva_desktop_server_settings__" or "/__zeva_update__/install": reached
// only from a page of the server, never through a composed route.
bool is_reserved_route(std::string_view path);

// The URL with the pair zeva_app=notara appended to its query (fragment kept
// last), which tells the platform that it runs inside the application.
std::string with_app_marker(const url::Url& page);

}  // namespace shell
