#include "update/http.h"

#include <curl/curl.h>

#include "config/build.h"
#include "net/curl.h"

namespace update::http {
namespace {

struct Sink {
  std::string body;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const size_t bytes = size * count;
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
  const net::HeaderList headers(curl_slist_append(nullptr, accept.c_str()));
  if (!headers) return std::unexpected(std::string("failed to initialise the HTTP client"));

  const std::string agent = user_agent();
  // Zero would mean "no limit" to curl.
  const long limit_ms = std::max<long>(1, request.time_limit.count()) * 1000L;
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
      set(h, CURLOPT_TIMEOUT_MS, limit_ms) && set(h, CURLOPT_NOSIGNAL, 1L) &&
      set(h, CURLOPT_SSL_VERIFYPEER, 1L) && set(h, CURLOPT_SSL_VERIFYHOST, 2L) &&
      set(h, CURLOPT_ERRORBUFFER, error) &&
      set(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes)) &&
      set(h, CURLOPT_WRITEFUNCTION, on_body) && set(h, CURLOPT_WRITEDATA, &sink) &&
      (request.ca_file.empty() || set(h, CURLOPT_CAINFO, request.ca_file.c_str()));
  if (!prepared) return std::unexpected(std::string("failed to initialise the HTTP client"));

  const CURLcode code = curl_easy_perform(h);
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected("the response is larger than " + std::to_string(request.max_body_bytes) +
                           " bytes");
  if (code != CURLE_OK) {
    const std::string detail = error[0] ? std::string(error) : curl_easy_strerror(code);
    return std::unexpected("error sending request for url (" + request.url + "): " + detail);
  }
  Response response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(sink.body);
  return response;
}

}  // namespace update::http
