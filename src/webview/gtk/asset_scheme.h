// The zeva-local: scheme: embedded local pages served from a GResource
// folder, each response carrying the content security policy.
#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace webview::gtk {

// Registers the scheme on the context: secure, CORS-enabled and display
// isolated (only pages of the scheme itself may show or embed its files). `resource_root` is the
// GResource folder behind zeva-local://app/; it must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const std::string& resource_root);

// The MIME type of a file name, from its extension.
std::string_view mime_type_for(std::string_view path);

// The resource path behind a request path ("/index.html"), or "" when the
// path tries to leave the root.
std::string resource_path_for(std::string_view root, std::string_view request_path);

}  // namespace webview::gtk
