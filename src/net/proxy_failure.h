// What a failed transfer through a proxy says about the proxy, in the terms
// a user can act on.
#pragma once

#include <curl/curl.h>

namespace net {

enum class ProxyFailure {
  kNone,               // not the proxy's doing (or no proxy)
  kUnreachable,        // the proxy itself could not be reached
  kNeedsPassword,      // the proxy asks for credentials, or refused the ones given
  kRefused,            // the proxy refused the way to the server
  kServerUnreachable,  // the proxy could not reach or name the server
};

// Reads the failure of a transfer made through a proxy.
ProxyFailure proxy_failure(CURL* handle, CURLcode code);

}  // namespace net
