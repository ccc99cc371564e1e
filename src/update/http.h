// The update service's HTTP client: one HTTPS GET on libcurl, certificate
// checks on, redirects followed only to https.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace update::http {

struct Request {
  std::string url;
  std::string accept;               // value of the Accept header
  std::chrono::seconds time_limit;  // whole exchange, connection to last byte
  std::size_t max_body_bytes;
  std::string ca_file;  // tests only
};

struct Response {
  long status = 0;
  std::string body;
};

// The final answer (any status), or an English error text.
std::expected<Response, std::string> get(const Request& request);

// The update service's user agent.
std::string user_agent();

}  // namespace update::http
