// A plain HTTP server on 127.0.0.1 for the duration of a test.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include <httplib.h>

namespace webview::gtk::testing {

class LocalServer {
 public:
  explicit LocalServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    // One request per connection: the engine opens spare connections that
    // would otherwise hold the server's few threads until keep-alive ends.
    server_.set_keep_alive_max_count(1);
    // Bound and listening from here on: connections queue until the loop runs.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace webview::gtk::testing
