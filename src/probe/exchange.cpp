#include "probe/exchange.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "config/config.h"
#include "net/curl.h"
#include "net/proxy.h"
#include "net/proxy_failure.h"

namespace probe::detail {
namespace {

using Clock = std::chrono::steady_clock;

std::string user_agent() {
  return "ZEVA-Notara-Desktop/" + std::string(config::kProgramVersion);
}

// What the callbacks learn while the transfer runs.
struct Transfer {
  Clock::time_point sent;
  long block_status = 0;                    // status line of the header block being read
  std::optional<uint64_t> first_status_ms;  // when the first status line arrived
  std::optional<uint64_t> latency_ms;       // set when the final header block is complete
  long status = 0;
  std::string body;
  bool body_too_large = false;
};

uint64_t elapsed_ms(Clock::time_point since) {
  const auto elapsed = Clock::now() - since;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// "HTTP/1.1 200 OK", "HTTP/2 503 " → the three-digit code, 0 if malformed.
long parse_status_line(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  long code = 0;
  for (const char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

// Called once per header line, including status lines and the blank line that
// ends each block. Interim 1xx blocks are skipped: the answer is the block
// with a final status, and the latency stops when its headers are complete.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.block_status = parse_status_line(line);
    if (!transfer.first_status_ms && transfer.block_status != 0)
      transfer.first_status_ms = elapsed_ms(transfer.sent);
  } else if ((line == "\r\n" || line == "\n") && !transfer.latency_ms &&
             (transfer.block_status < 100 || transfer.block_status > 199)) {
    transfer.latency_ms = elapsed_ms(transfer.sent);
    transfer.status = transfer.block_status;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (bytes > kMaxBodyBytes - transfer.body.size()) {
    transfer.body_too_large = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// Failures that keep the connection from being established at all: name
// resolution (of the server or of a proxy), TCP, the TLS handshake and the
// checks of the server's certificate.
bool is_connection_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

FailureCause classify(CURL* handle, CURLcode code, const net::Proxy& proxy) {
  // A time-out counts wherever it happened, including a connect() that the
  // system itself gave up on.
  long os_errno = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno);
  if (code == CURLE_OPERATION_TIMEDOUT || os_errno == ETIMEDOUT) return FailureCause::kTimedOut;
  if (!proxy.direct()) {
    switch (net::proxy_failure(handle, code)) {
      case net::ProxyFailure::kUnreachable:
        return FailureCause::kProxyUnreachable;
      case net::ProxyFailure::kNeedsPassword:
        return FailureCause::kProxyNeedsPassword;
      case net::ProxyFailure::kRefused:
        return FailureCause::kProxyRefused;
      case net::ProxyFailure::kServerUnreachable:
        return FailureCause::kUnreachable;
      case net::ProxyFailure::kNone:
        break;
    }
  }
  if (is_connection_failure(code)) return FailureCause::kUnreachable;
  return FailureCause::kOther;
}

// The host of a URL exactly as written, or "" when it cannot be read.
std::string host_of(const std::string& url) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
    return {};
  std::string text(host);
  curl_free(host);
  return text;
}

// libcurl leaves a final dot out when it matches the server's certificate;
// the engine that shows the pages does not, so "https://host.example./" would
// pass the check and then fail in the window. Such a name is matched here as
// written, as the engine matches it.
CURLcode match_name_as_written(CURL*, void* ssl_context, void* user) {
  const auto& host = *static_cast<const std::string*>(user);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(ssl_context));
  return X509_VERIFY_PARAM_set1_host(param, host.data(), host.size()) == 1 ? CURLE_OK
                                                                           : CURLE_SSL_CERTPROBLEM;
}

template <typename T>
bool set(CURL* handle, CURLoption option, T value) {
  return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

}  // namespace

ExchangeResult fetch(const std::string& url, long time_limit_s, const ClientOptions& options) {
  if (!net::curl_ready()) return ClientUnavailable{};
  const net::EasyHandle handle(curl_easy_init());
  if (!handle) return ClientUnavailable{};
  CURL* const h = handle.get();

  // Replaces curl's "Accept: */*" rather than adding a second Accept header.
  const net::HeaderList headers(curl_slist_append(nullptr, "Accept: application/json"));
  if (!headers) return ClientUnavailable{};

  const std::string agent = user_agent();
  // Zero would mean "no limit" to curl; a probe always ends. The limit covers
  // the choice of the proxy as well (a PAC file may be slow to come).
  const auto started = Clock::now();
  const auto limit = std::chrono::milliseconds((time_limit_s > 0 ? time_limit_s : 1) * 1000L);
  const auto proxy = net::lookup_proxy(url, limit);
  if (!proxy) {
    return NoAnswer{proxy.error() == net::ProxyLookupError::kTimedOut ? FailureCause::kTimedOut
                                                                      : FailureCause::kProxyUnknown,
                    {}};
  }
  const long limit_ms = std::max<long>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(limit - (Clock::now() - started))
             .count());
  Transfer transfer;

  const bool prepared =
      set(h, CURLOPT_URL, url.c_str()) && set(h, CURLOPT_HTTPGET, 1L) &&
      set(h, CURLOPT_PROTOCOLS_STR, "https") && set(h, CURLOPT_USERAGENT, agent.c_str()) &&
      set(h, CURLOPT_HTTPHEADER, headers.get()) && set(h, CURLOPT_FOLLOWLOCATION, 0L) &&
      set(h, CURLOPT_TIMEOUT_MS, limit_ms) && net::use_shared_options(h) &&
      net::use_proxy(h, *proxy) && set(h, CURLOPT_SSL_VERIFYPEER, 1L) &&
      set(h, CURLOPT_SSL_VERIFYHOST, 2L) && set(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
      set(h, CURLOPT_HEADERFUNCTION, on_header) && set(h, CURLOPT_HEADERDATA, &transfer) &&
      set(h, CURLOPT_WRITEFUNCTION, on_body) && set(h, CURLOPT_WRITEDATA, &transfer) &&
      (options.ca_file.empty() || set(h, CURLOPT_CAINFO, options.ca_file.c_str()));
  if (!prepared) return ClientUnavailable{};
  const std::string host = host_of(url);
  if (host.ends_with('.') && !(set(h, CURLOPT_SSL_CTX_FUNCTION, match_name_as_written) &&
                               set(h, CURLOPT_SSL_CTX_DATA, &host)))
    return ClientUnavailable{};

  transfer.sent = Clock::now();
  const CURLcode code = curl_easy_perform(h);

  if (!transfer.latency_ms) {
    if (code != CURLE_OK) {
      // The server did answer in HTTP, over a working secure connection, but
      // never finished a final header block (endless header lines or interim
      // answers): that is an answer without a document, not a broken link.
      const FailureCause cause = classify(h, code, *proxy);
      if (cause != FailureCause::kOther || !transfer.first_status_ms)
        return NoAnswer{cause, proxy->name};
      return Answer{
          .latency_ms = *transfer.first_status_ms, .status = transfer.block_status, .body = {}};
    }
    // A complete transfer always passes through the header callback; keep a
    // sane value should a future protocol not do so.
    transfer.latency_ms = elapsed_ms(transfer.sent);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.status);
  }

  Answer answer{.latency_ms = *transfer.latency_ms, .status = transfer.status, .body = {}};
  // Anything that broke after the headers (time limit, a cut connection, an
  // oversized body) leaves the answer without a document.
  if (code == CURLE_OK && !transfer.body_too_large) answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace probe::detail
