// An HTTPS server on loopback for tests, on cpp-httplib: routes are set up
// once, then the server answers from a background thread until destroyed.
//
//   test_https::HttpsServer server(pki, [](httplib::Server& http) {
//     http.Get("/mobile/setup/", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content(R"({"service":"zeva-web"})", "application/json");
//     });
//   });
//   use(server.base_url());          // "https://localhost:PORT/"
//   server.requests().front().headers ...
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "test_pki.h"

namespace test_https {

// A request as the server received it (path decoded, target as sent).
struct RecordedRequest {
  std::string method;
  std::string path;
  std::string target;
  httplib::Headers headers;  // case-insensitive multimap
  std::string body;
  // When the request was complete (after the TLS handshake and the headers).
  std::chrono::steady_clock::time_point received;
};

class HttpsServer {
 public:
  using Routes = std::function<void(httplib::Server&)>;

  // Binds 127.0.0.1 on a free port (or on `port` when given) with pki's
  // server certificate, lets routes register handlers, then serves. Throws
  // std::runtime_error when it cannot. Routes must not replace the
  // pre-routing handler: it records requests.
  HttpsServer(const TestPki& pki, const Routes& routes, uint16_t port = 0);
  HttpsServer(const TestPki& pki, uint16_t port, const Routes& routes)
      : HttpsServer(pki, routes, port) {}
  ~HttpsServer();  // stops and joins
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://localhost:PORT/"

  // Every request received so far, oldest first. A request is recorded
  // before its handler runs.
  std::vector<RecordedRequest> requests() const;

  // Stops accepting and waits for the serving thread; safe to call twice.
  void stop();

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  uint16_t port_ = 0;
  std::atomic<bool> serving_ended_ = false;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace test_https
