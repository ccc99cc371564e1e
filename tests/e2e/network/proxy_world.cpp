/*
 * Builds the network world the proxy cases run in and launches their child processes. The
 * constructor starts a namespace with a proxy inside it, identical HTTPS platforms on the same
 * port inside and outside it, and a server for a PAC file; seen counts what one platform received.
 * set_desktop compiles GNOME proxy settings with dconf and marks the world as a desktop one, which
 * child_env reads when it builds each child's environment. first_launch and run_requests start the
 * application child and the limit child with that environment and read back what they report.
 */
#include "proxy_world.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "files.h"
#include "process.h"

namespace network_e2e {
namespace {

using nlohmann::json;

constexpr std::string_view kPage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
    "<title>Mes séances</title></head><body><h1>Mes séances</h1></body></html>";

void platform_routes(httplib::Server& http) {
  // The discovery endpoint answers the check with a fixed JSON reply, registered before the
  // catch-all so its path is not served the page.
  http.Get("/mobile/setup/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"service":"zeva-web","reachable":true,"backend_reachable":true})",
                    "application/json");
  });
  // Every other path gets the page, which seen counts as a page request.
  http.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kPage), "text/html; charset=utf-8");
  });
}

// The variables through which a test's own environment could choose a proxy
// or a desktop; a case starts from none of them.
constexpr const char* kInherited[] = {"http_proxy",
                                      "HTTP_PROXY",
                                      "https_proxy",
                                      "HTTPS_PROXY",
                                      "all_proxy",
                                      "ALL_PROXY",
                                      "no_proxy",
                                      "NO_PROXY",
                                      "ftp_proxy",
                                      "FTP_PROXY",
                                      "XDG_CURRENT_DESKTOP",
                                      "DESKTOP_SESSION",
                                      "GNOME_DESKTOP_SESSION_ID",
                                      "GSETTINGS_BACKEND",
                                      "GIO_USE_PROXY_RESOLVER",
                                      "DCONF_PROFILE"};

}  // namespace

World::World(const test_netns::Tinyproxy::Options& proxy)
    : pki_(test_https::TestPki::create(dir_.path(), "world")) {
  ns_ = std::make_unique<test_netns::Namespace>();
  proxy_ = std::make_unique<test_netns::Tinyproxy>(*ns_, proxy);
  // The same port on both sides: the address alone does not tell which way
  // a request went, only the server that answers it does.
  for (int attempt = 0; attempt < 10 && !outside_; ++attempt) {
    // The inside server takes any free port in the namespace; the outside one then asks for that
    // same port, which may already be taken on the host.
    ns_->run_inside(
        [&] { inside_ = std::make_unique<test_https::HttpsServer>(pki_, platform_routes); });
    try {
      outside_ = std::make_unique<test_https::HttpsServer>(pki_, platform_routes, inside_->port());
    } catch (const std::runtime_error&) {
      inside_.reset();  // that port is taken outside: another one
    }
  }
  // Ten collisions in a row end the world rather than letting the cases run on different ports.
  if (!outside_) throw std::runtime_error("no port free on both sides");
  // The one port both platforms share, used by address().
  port_ = inside_->port();

  pac_ = std::make_unique<httplib::Server>();
  // The script sends every URL through the proxy, with no direct fallback.
  const std::string pac =
      "function FindProxyForURL(url, host) { return \"PROXY " + proxy_->authority() + "\"; }\n";
  pac_->Get("/proxy.pac", [pac](const httplib::Request&, httplib::Response& res) {
    res.set_content(pac, "application/x-ns-proxy-autoconfig");
  });
  // Bound to a free loopback port; a result of zero or below means the bind failed.
  pac_port_ = pac_->bind_to_any_port("127.0.0.1");
  if (pac_port_ <= 0) throw std::runtime_error("cannot serve the PAC file");
  // listen_after_bind blocks, so the PAC server runs on its own thread until the destructor stops
  // it.
  pac_thread_ = std::thread([this] { pac_->listen_after_bind(); });
  // Every child's XDG_CONFIG_HOME points here, whether or not desktop settings are written.
  std::filesystem::create_directories(dir_.path() / "xdg");
}

World::~World() {
  // stop must come before join, since the thread stays in listen until stopped.
  pac_->stop();
  if (pac_thread_.joinable()) pac_thread_.join();
}

std::string World::address() const {
  return "https://localhost:" + std::to_string(port_) + "/";
}

std::string World::pac_url() const {
  return "http://127.0.0.1:" + std::to_string(pac_port_) + "/proxy.pac";
}

// Splits one server's request log by path: /mobile/setup/, /, and /favicon.ico give discovery 1
// and pages 1, the icon counting as neither.
Seen World::seen(const test_https::HttpsServer& server) {
  Seen seen;
  for (const auto& request : server.requests()) {
    if (request.path == "/mobile/setup/")
      ++seen.discovery;
    else if (request.path != "/favicon.ico")
      ++seen.pages;
  }
  return seen;
}

void World::set_desktop(const std::string& keyfile) {
  // dconf reads its database file directly: compiled here, it is what every
  // process of the child (and the engine's network process) finds.
  const auto source = dir_.path() / "dconf-source";
  std::filesystem::create_directories(source);
  std::ofstream(source / "proxy") << keyfile;
  const auto database = dir_.path() / "xdg" / "dconf";
  std::filesystem::create_directories(database);
  std::string output;
  // dconf compile builds the binary database xdg/dconf/user from the keyfiles in the source
  // directory; a non-zero exit ends the case with dconf's output.
  if (test_netns::run({"dconf", "compile", (database / "user").string(), source.string()},
                      &output) != 0)
    throw std::runtime_error("dconf compile failed: " + output);
  // From now on child_env marks every child as a GNOME session using the dconf backend.
  desktop_ = true;
}

Env World::child_env(const Env& env) const {
  Env child_env = test_process::current_env();
  // Every inherited proxy and desktop variable goes first, so only what the world and the case set
  // can choose a route.
  for (const char* name : kInherited) child_env.erase(name);
  child_env["XDG_CONFIG_HOME"] = (dir_.path() / "xdg").string();
  if (desktop_) {
    child_env["XDG_CURRENT_DESKTOP"] = "GNOME";
    child_env["GSETTINGS_BACKEND"] = "dconf";
  }
  // The case's variables come last and override anything set above.
  for (const auto& [name, value] : env) child_env[name] = value;
  return child_env;
}

nlohmann::json World::run_requests(const Env& env) {
  test_process::Process child({LIMIT_CHILD, address(), "10", pki_.ca_cert.string()}, child_env(env),
                              dir_.path() / "requests");
  const auto status = child.wait_exit(std::chrono::seconds(60));
  const std::string out = child.out();
  // A timeout, a non-zero exit or output without a brace yields JSON null; otherwise the text from
  // the last brace on is parsed, the child printing its flat object last.
  if (!status || *status != 0 || out.find('{') == std::string::npos) return nullptr;
  return json::parse(out.substr(out.rfind('{')), nullptr, false);
}

Outcome World::first_launch(const Env& env, const std::string& typed) {
  const auto result = dir_.path() / "outcome.json";
  Env extra = env;
  // An empty typed address means the world's own address.
  extra["ZEVA_TEST_ADDRESS"] = typed.empty() ? address() : typed;
  extra["ZEVA_TEST_PKI_DIR"] = dir_.path().string();
  extra["ZEVA_TEST_RESULT"] = result.string();
  const Env child_env = this->child_env(extra);
  test_process::Process child({NETWORK_CHILD}, child_env, dir_.path() / "child");
  // Up to 150 seconds, more than the child's own 60 s for the check plus its 30 s waits for the
  // window and the page.
  const auto status = child.wait_exit(std::chrono::seconds(150));
  Outcome outcome;
  outcome.log = child.out() + child.err();
  if (!status || *status != 0) {
    // A marker summary that matches no expected sentence, with the log kept for the failure
    // message.
    outcome.summary = "<the child failed>";
    return outcome;
  }
  const json written = json::parse(test_temp::read_file(result), nullptr, false);
  // A missing or unreadable outcome file leaves every field but the log as constructed.
  if (!written.is_object()) return outcome;
  outcome.summary = written.value("summary", "");
  outcome.saved = written.value("saved", "");
  outcome.page_loaded = written.value("page_loaded", false);
  return outcome;
}

}  // namespace network_e2e
