// One case's network: a namespace with a real tinyproxy, the platform served
// twice on the same port (once inside, reachable only through the proxy, once
// outside, reachable only directly), a PAC file, the desktop's proxy settings
// in a private dconf database, and the application run in a child process
// with the case's environment.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "https_server.h"
#include "namespace.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "tinyproxy.h"

namespace network_e2e {

using Env = std::map<std::string, std::string>;

// What one server saw.
struct Seen {
  int discovery = 0;  // GET /mobile/setup/
  int pages = 0;      // platform pages
};

// What the application did in its child process: the check's sentence, the
// server saved on first run, whether the platform page loaded.
struct Outcome {
  std::string summary;
  std::string saved;
  bool page_loaded = false;
  std::string log;  // the child's output, for failure messages
};

class World {
 public:
  explicit World(const test_netns::Tinyproxy::Options& proxy = {});

  std::string address() const;  // "https://localhost:PORT/", the same for both servers
  uint16_t port() const { return port_; }
  const test_netns::Tinyproxy& proxy() const { return *proxy_; }
  const test_netns::Namespace& ns() const { return *ns_; }
  std::string pac_url() const;  // a PAC file that sends everything to the proxy

  Seen behind_proxy() const { return seen(*inside_); }
  Seen direct() const { return seen(*outside_); }

  // The desktop's settings (GNOME's org.gnome.system.proxy), as dconf keyfile
  // text; the child then runs as in a GNOME session.
  void set_desktop(const std::string& keyfile);

  // Runs the first launch in a child process with `env` added to a clean
  // environment (no proxy variable of the test's own). The address typed is
  // address() unless another is given.
  Outcome first_launch(const Env& env, const std::string& typed = {});
  // Runs the check and an update request in a child process, as first_launch
  // does; what it printed (null when it failed).
  nlohmann::json run_requests(const Env& env);

 private:
  static Seen seen(const test_https::HttpsServer& server);
  Env child_env(const Env& env) const;

  test_temp::TempDir dir_;
  test_https::TestPki pki_;
  std::unique_ptr<test_netns::Namespace> ns_;
  std::unique_ptr<test_netns::Tinyproxy> proxy_;
  std::unique_ptr<test_https::HttpsServer> inside_;
  std::unique_ptr<test_https::HttpsServer> outside_;
  std::unique_ptr<httplib::Server> pac_;
  std::thread pac_thread_;
  int pac_port_ = 0;
  uint16_t port_ = 0;
  bool desktop_ = false;

 public:
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

}  // namespace network_e2e
