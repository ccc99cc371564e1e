#include "net/proxy_failure.h"

namespace net {

ProxyFailure proxy_failure(CURL* handle, CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      // Through a proxy the only connection libcurl makes is to the proxy.
      return ProxyFailure::kUnreachable;
    case CURLE_PROXY: {
      // A SOCKS proxy's own answer.
      long reason = CURLPX_OK;
      curl_easy_getinfo(handle, CURLINFO_PROXY_ERROR, &reason);
      switch (reason) {
        case CURLPX_NO_AUTH:
        case CURLPX_USER_REJECTED:
        case CURLPX_LONG_PASSWD:
        case CURLPX_LONG_USER:
        case CURLPX_IDENTD:
        case CURLPX_IDENTD_DIFFER:
          return ProxyFailure::kNeedsPassword;
        case CURLPX_REPLY_NOT_ALLOWED:
        case CURLPX_REPLY_COMMAND_NOT_SUPPORTED:
        case CURLPX_REQUEST_FAILED:
          return ProxyFailure::kRefused;
        case CURLPX_RECV_CONNECT:
        case CURLPX_SEND_CONNECT:
        case CURLPX_RECV_AUTH:
        case CURLPX_SEND_AUTH:
        case CURLPX_RECV_REQACK:
        case CURLPX_SEND_REQUEST:
        case CURLPX_BAD_VERSION:
        case CURLPX_CLOSED:
          return ProxyFailure::kUnreachable;
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
        case CURLPX_REPLY_CONNECTION_REFUSED:
        case CURLPX_REPLY_TTL_EXPIRED:
        case CURLPX_RESOLVE_HOST:
          return ProxyFailure::kServerUnreachable;
        default:
          return ProxyFailure::kNone;
      }
    }
    default:
      break;
  }
  // An HTTP proxy answers the tunnel request with a status of its own.
  long connect_code = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  // Some proxies (tinyproxy) turn down wrong credentials with 401 instead.
  if (connect_code == 407 || connect_code == 401) return ProxyFailure::kNeedsPassword;
  // 5xx: the proxy could not reach or name the server; any other refusal is
  // the proxy's own policy.
  if (connect_code >= 500) return ProxyFailure::kServerUnreachable;
  if (connect_code >= 300) return ProxyFailure::kRefused;
  return ProxyFailure::kNone;
}

}  // namespace net
