#include "https_server.h"

#include <chrono>
#include <stdexcept>

namespace test_https {

HttpsServer::HttpsServer(const TestPki& pki, const Routes& routes, uint16_t port)
    : server_(
          std::make_unique<httplib::SSLServer>(pki.server_cert.c_str(), pki.server_key.c_str())) {
  if (!server_->is_valid()) throw std::runtime_error("HTTPS test server: bad certificate or key");
  // Idle keep-alive connections hold a worker; a short wait keeps stop() quick.
  server_->set_keep_alive_timeout(1);
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    const auto received = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex_);
    requests_.push_back(
        {request.method, request.path, request.target, request.headers, request.body, received});
    return httplib::Server::HandlerResponse::Unhandled;
  });
  routes(*server_);
  if (port != 0) {
    if (!server_->bind_to_port("127.0.0.1", port))
      throw std::runtime_error("HTTPS test server: cannot bind port " + std::to_string(port));
    port_ = port;
  } else {
    const int bound = server_->bind_to_any_port("127.0.0.1");
    if (bound <= 0) throw std::runtime_error("HTTPS test server: cannot bind a loopback port");
    port_ = static_cast<uint16_t>(bound);
  }
  // The socket already listens: connections made before the thread runs wait
  // in the backlog.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    serving_ended_ = true;
  });
  // stop() only acts on a running server; wait so an early stop cannot miss.
  while (!server_->is_running() && !serving_ended_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HttpsServer::~HttpsServer() {
  stop();
}

void HttpsServer::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string HttpsServer::base_url() const {
  return "https://localhost:" + std::to_string(port_) + "/";
}

std::vector<RecordedRequest> HttpsServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace test_https
