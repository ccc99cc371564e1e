#include "net/proxy.h"

#include <memory>
#include <optional>

#include <gio/gio.h>

namespace net {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct StrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct SourceUnref {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

// What the resolver's callback hands back. Shared with the callback, which
// may come after the caller gave up waiting.
struct Lookup {
  bool done = false;
  std::unique_ptr<gchar*, StrvFree> proxies;
  std::unique_ptr<GError, ErrorFree> error;
};

void on_lookup(GObject* source, GAsyncResult* result, gpointer user) {
  const std::unique_ptr<std::shared_ptr<Lookup>> lookup(
      static_cast<std::shared_ptr<Lookup>*>(user));
  GError* error = nullptr;
  (*lookup)->proxies.reset(
      g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &error));
  (*lookup)->error.reset(error);
  (*lookup)->done = true;
}

// The scheme libcurl is given for one GIO proxy scheme. GIO's "socks" tries
// SOCKS 5 first and sends it the host name, as socks5h does; SOCKS 4 alone
// resolves locally in GIO as in libcurl.
std::optional<std::string_view> curl_scheme(std::string_view scheme) {
  if (scheme == "http") return "http";
  if (scheme == "https") return "https";
  if (scheme == "socks" || scheme == "socks5") return "socks5h";
  if (scheme == "socks4a") return "socks4a";
  if (scheme == "socks4") return "socks4";
  return std::nullopt;
}

}  // namespace

std::expected<Proxy, ProxyLookupError> proxy_from_uri(std::string_view text) {
  if (text == "direct://") return Proxy{};
  const std::string owned(text);
  GError* raw_error = nullptr;
  const std::unique_ptr<GUri, UriUnref> uri(
      g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, &raw_error));
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!uri) return std::unexpected(ProxyLookupError::kFailed);
  const gchar* scheme = g_uri_get_scheme(uri.get());
  const gchar* host = g_uri_get_host(uri.get());
  const auto curl = curl_scheme(scheme ? scheme : "");
  if (!curl || host == nullptr || *host == '\0') return std::unexpected(ProxyLookupError::kFailed);

  // GUri gives an IPv6 host without its brackets.
  const std::string_view host_text(host);
  const bool ipv6 = host_text.find(':') != std::string_view::npos;
  std::string authority = ipv6 ? "[" + std::string(host_text) + "]" : std::string(host_text);
  const int port = g_uri_get_port(uri.get());
  if (port > 0) authority += ":" + std::to_string(port);

  // The user part stays percent-encoded, as libcurl expects it in a URL.
  std::string userinfo;
  if (const gchar* info = g_uri_get_userinfo(uri.get()); info != nullptr && *info != '\0')
    userinfo = std::string(info) + "@";
  return Proxy{.url = std::string(*curl) + "://" + userinfo + authority, .name = authority};
}

std::expected<Proxy, ProxyLookupError> lookup_proxy(const std::string& url,
                                                    std::chrono::milliseconds limit) {
  // A context of this thread's own, so that the resolver's callback (and a
  // PAC runner's D-Bus reply) never needs the GUI thread's loop.
  const std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  const auto lookup = std::make_shared<Lookup>();
  g_proxy_resolver_lookup_async(g_proxy_resolver_get_default(), url.c_str(), cancellable.get(),
                                on_lookup, new std::shared_ptr<Lookup>(lookup));

  // Wakes the loop now and then to watch the limit; the loop only runs this
  // thread's own sources.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timed_out = false;
  const std::unique_ptr<GSource, SourceUnref> alarm(g_timeout_source_new(20));
  g_source_set_callback(
      alarm.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(alarm.get(), context.get());
  while (!lookup->done && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(context.get(), TRUE);
  if (!lookup->done) {
    // A resolver that honours cancellation answers at once; one that does
    // not is left to finish on its own, with the shared state kept alive.
    timed_out = true;
    g_cancellable_cancel(cancellable.get());
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
  }
  g_main_context_pop_thread_default(context.get());

  if (timed_out) return std::unexpected(ProxyLookupError::kTimedOut);
  if (!lookup->proxies) return std::unexpected(ProxyLookupError::kFailed);
  // GIO tries its entries in turn; libcurl takes one: the first it can use.
  for (gchar** entry = lookup->proxies.get(); *entry != nullptr; ++entry) {
    if (auto proxy = proxy_from_uri(*entry)) return proxy;
  }
  return std::unexpected(ProxyLookupError::kFailed);
}

bool use_proxy(CURL* handle, const Proxy& proxy) {
  if (curl_easy_setopt(handle, CURLOPT_PROXY, proxy.url.c_str()) != CURLE_OK) return false;
  if (proxy.direct()) return true;
  // A tunnel for every scheme, and the proxy's own challenge answered with
  // whichever scheme it names, as the engine does; credentials go only to a
  // proxy that asks for them.
  return curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_NOPROXY, "") == CURLE_OK;
}

}  // namespace net
