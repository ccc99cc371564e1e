// The proxy of a request, decided as the engine decides it for pages: GIO's
// default proxy resolver (the desktop's settings, PAC, the environment and
// its exclusions), so that both HTTP stacks take the same way to a server.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace net {

struct Proxy {
  std::string url;   // as libcurl takes it, credentials included; empty: no proxy
  std::string name;  // "host:port" without credentials, for messages; empty: no proxy
  bool direct() const { return url.empty(); }
};

// Why no proxy could be chosen.
enum class ProxyLookupError {
  kTimedOut,  // the resolver did not answer within the limit (a slow PAC file)
  kFailed,    // the resolver failed, or offered nothing libcurl can use
};

// The first proxy the resolver offers for `url` that libcurl can use, or
// none for "direct://". Blocks for at most `limit`; call it on a worker.
std::expected<Proxy, ProxyLookupError> lookup_proxy(const std::string& url,
                                                    std::chrono::milliseconds limit);

// One entry of the resolver's answer ("http://u:p@h:3128", "socks://h:1080",
// "direct://") as libcurl's proxy, or none when libcurl cannot use it. Name
// resolution stays at the proxy wherever GIO leaves it there.
std::expected<Proxy, ProxyLookupError> proxy_from_uri(std::string_view uri);

// Gives the handle exactly this proxy. An empty one also keeps libcurl from
// reading http_proxy and the like from the environment on its own.
bool use_proxy(CURL* handle, const Proxy& proxy);

}  // namespace net
