/*
 * Serves the application's files from GResource data through a custom WebKit URI scheme. serve
 * parses each request URI, accepts only the asset host, decodes the path and turns it into a path
 * under the resource root with resource_path_for, which refuses dot and empty segments. It then
 * looks up the data and answers through finish, which sets the status, a content type from
 * mime_type_for and fixed security headers. Every failure answers 404. register_asset_scheme
 * installs serve with the root string as its data and marks the scheme secure, CORS-enabled and
 * display-isolated.
 */
#include "webview/gtk/asset_scheme.h"

#include <array>
#include <utility>

#include "config/config.h"
#include "timeline/timeline.h"
#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {
namespace {

constexpr std::string_view kAssetHost = "app";

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body,
            std::string_view mime) {
  // The stream reads the bytes as given, and the size is passed so WebKit knows the length in
  // advance.
  GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response = adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  const std::string content_type(mime);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Every response, 404s included, carries the configured Content-Security-Policy.
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(config::kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // Stops the engine from guessing a type other than the one declared.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void not_found(WebKitURISchemeRequest* request) {
  static constexpr std::string_view kBody = "Fichier introuvable.";
  // Static bytes wrap the constant without copying it.
  GBytesPtr body(g_bytes_new_static(kBody.data(), kBody.size()));
  finish(request, 404, "Not Found", body.get(), "text/plain; charset=utf-8");
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& root = *static_cast<const std::string*>(data);
  // G_URI_FLAGS_ENCODED keeps the path's escapes, so decoding happens exactly once, below.
  GUri* parsed =
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) {
    not_found(request);
    return;
  }
  const char* host = g_uri_get_host(parsed);
  // Copied, and the host compared, before the unref, because both point into parsed.
  const std::string encoded_path = g_uri_get_path(parsed);
  const bool right_host = host && std::string_view(host) == kAssetHost;
  g_uri_unref(parsed);
  if (!right_host) {
    not_found(request);
    return;
  }
  // Decoding comes before the segment check, so an encoded %2e%2e becomes .. and is refused by
  // resource_path_for.
  GCharPtr decoded(g_uri_unescape_string(encoded_path.c_str(), nullptr));
  const std::string path = decoded ? resource_path_for(root, decoded.get()) : std::string();
  if (path.empty()) {
    not_found(request);
    return;
  }
  // A path with no resource under the root also gets a 404.
  GBytesPtr bytes(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) {
    not_found(request);
    return;
  }
  // path always holds a slash here, so the mark names only the file.
  if (timeline::enabled()) timeline::mark("served " + path.substr(path.rfind('/') + 1));
  finish(request, 200, "OK", bytes.get(), mime_type_for(path));
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
  }};
  const auto slash = path.rfind('/');
  // Only the final name is examined, so a dot in a directory is ignored: /a.b/c has no extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The extension is lowered so that .PNG matches .png.
  GCharPtr extension(g_ascii_strdown(name.data() + dot, static_cast<gssize>(name.size() - dot)));
  for (const auto& [suffix, type] : kTypes) {
    if (suffix == extension.get()) return type;
  }
  return "application/octet-stream";
}

std::string resource_path_for(std::string_view root, std::string_view request_path) {
  // An empty path or a bare slash serves /index.html.
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  // A path that does not start with a slash is refused.
  if (request_path.front() != '/') return {};
  // Refuse dot segments and empty segments rather than normalising them.
  std::string_view rest = request_path.substr(1);
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // For example, /css/site.css passes, while /a//b, /a/./b, /a/../b and a trailing slash such as
    // /css/ are all refused with an empty result.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('\0') != std::string_view::npos) {
      return {};
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string path(root);
  while (!path.empty() && path.back() == '/') path.pop_back();
  path += request_path;
  return path;
}

void register_asset_scheme(WebKitWebContext* context, const std::string& resource_root) {
  const std::string scheme(config::kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<std::string*>(&resource_root), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Display isolated rather than local: a local scheme gives every document
  // an origin of its own, which would break same-origin frames and fetch.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

}  // namespace webview::gtk
