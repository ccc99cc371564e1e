/*
 * Performs one GET with libcurl and returns the final status and body, or an English error text. A
 * proxy is chosen first within the time limit, and only the time left over is given to curl as its
 * timeout. The body goes into a Sink that stops the transfer at max_body_bytes. Failures are
 * described with the proxy's part first, then curl's own message.
 */
#include "update/http.h"

#include <algorithm>
#include <chrono>

#include <curl/curl.h>

#include "config/build.h"
#include "net/curl.h"
#include "net/proxy.h"
#include "net/proxy_failure.h"

namespace update::http {
namespace {

// Collects the body for on_body; too_large tells a size abort apart from other write errors.
struct Sink {
  std::string body;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // The subtraction never wraps, because the body never grows past max_bytes. With max 1024, body
  // 1000 and a 30-byte chunk, 30 > 24 aborts.
  if (bytes > sink.max_bytes - sink.body.size()) {
    sink.too_large = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  sink.body.append(data, bytes);
  return bytes;
}

template <typename T>
bool set(CURL* handle, CURLoption option, T value) {
  return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

// The proxy's part in a failure, named so that a notice points at the proxy
// settings rather than at the update server. Empty when the proxy is not
// to blame.
std::string proxy_detail(CURL* handle, CURLcode code, const net::Proxy& proxy) {
  // A direct connection leaves nothing to blame on a proxy.
  if (proxy.direct()) return {};
  switch (net::proxy_failure(handle, code)) {
    case net::ProxyFailure::kUnreachable:
      return "the proxy " + proxy.name + " cannot be reached";
    case net::ProxyFailure::kNeedsPassword:
      return "the proxy " + proxy.name + " requires authentication (407)";
    case net::ProxyFailure::kRefused:
      return "the proxy " + proxy.name + " refused the connection to the server";
    case net::ProxyFailure::kServerUnreachable:
      return "the proxy " + proxy.name + " could not reach the server";
    case net::ProxyFailure::kNone:
      break;
  }
  return {};
}

}  // namespace

std::string user_agent() {
  return "ZEVA-Notara-Desktop-Updater/" + std::string(config::kAppVersion);
}

std::expected<Response, std::string> get(const Request& request) {
  if (!net::curl_ready())
    return std::unexpected(std::string("failed to initialise the HTTP client"));
  const net::EasyHandle handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string("failed to initialise the HTTP client"));
  CURL* const h = handle.get();

  // Replaces curl's "Accept: */*" instead of adding a second header.
  const std::string accept = "Accept: " + request.accept;
  // The header list must outlive curl_easy_perform, since curl keeps only its pointer.
  const net::HeaderList headers(curl_slist_append(nullptr, accept.c_str()));
  if (!headers) return std::unexpected(std::string("failed to initialise the HTTP client"));

  const std::string agent = user_agent();
  // Zero would mean "no limit" to curl. The limit covers the choice of the
  // proxy too.
  const auto started = std::chrono::steady_clock::now();
  // A zero limit becomes 1000 ms, because curl would read zero as no limit.
  const std::chrono::milliseconds limit = std::max(request.time_limit, std::chrono::seconds(1));
  const auto proxy = net::lookup_proxy(request.url, limit);
  if (!proxy) {
    return std::unexpected("error sending request for url (" + request.url + "): " +
                           (proxy.error() == net::ProxyLookupError::kTimedOut
                                ? "operation timed out while choosing the proxy"
                                : "the system's proxy settings give no usable proxy"));
  }
  // This is the time left after the proxy lookup, kept at no less than 1 ms. With a 10 s limit and
  // a 2.5 s lookup, curl gets 7500 ms.
  const long limit_ms = std::max<long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              limit - (std::chrono::steady_clock::now() - started))
                                              .count());
  char error[CURL_ERROR_SIZE] = {};
  Sink sink{.body = {}, .max_bytes = request.max_body_bytes, .too_large = false};

  // Update servers commonly hand packages over to a download host; a
  // redirect is followed, but never away from https. The signature, not the
  // transport, vouches for the package.
  const bool prepared =
      set(h, CURLOPT_URL, request.url.c_str()) && set(h, CURLOPT_HTTPGET, 1L) &&
      set(h, CURLOPT_PROTOCOLS_STR, "https") && set(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") &&
      set(h, CURLOPT_FOLLOWLOCATION, 1L) && set(h, CURLOPT_MAXREDIRS, 5L) &&
      set(h, CURLOPT_USERAGENT, agent.c_str()) && set(h, CURLOPT_HTTPHEADER, headers.get()) &&
      set(h, CURLOPT_TIMEOUT_MS, limit_ms) && net::use_shared_options(h) &&
      net::use_proxy(h, *proxy) && set(h, CURLOPT_SSL_VERIFYPEER, 1L) &&
      set(h, CURLOPT_SSL_VERIFYHOST, 2L) && set(h, CURLOPT_ERRORBUFFER, error) &&
      set(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes)) &&
      set(h, CURLOPT_WRITEFUNCTION, on_body) && set(h, CURLOPT_WRITEDATA, &sink) &&
      (request.ca_file.empty() || set(h, CURLOPT_CAINFO, request.ca_file.c_str()));
  // The option chain stops at the first option curl rejects; the CA file is set only when one is
  // given.
  if (!prepared) return std::unexpected(std::string("failed to initialise the HTTP client"));

  const CURLcode code = curl_easy_perform(h);
  // Both size limits are checked first: the callback's own stop and curl's rejection of a declared
  // size above the limit.
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected("the response is larger than " + std::to_string(request.max_body_bytes) +
                           " bytes");
  if (code != CURLE_OK) {
    std::string detail = proxy_detail(h, code, *proxy);
    // The proxy's part in the failure takes precedence, then curl's error buffer, then curl's
    // generic text for the code.
    if (detail.empty()) detail = error[0] ? std::string(error) : curl_easy_strerror(code);
    return std::unexpected("error sending request for url (" + request.url + "): " + detail);
  }
  Response response;
  // This is the status of the last response after redirects; non-2xx statuses are still returned
  // as a Response.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(sink.body);
  return response;
}

}  // namespace update::http
