// The check of the launcher and the platform page take the same way to the
// server, whatever chooses the proxy: the environment, the desktop's
// settings or a PAC file. Each case runs a first launch in a child process
// and looks at which of the two servers (behind the proxy, or direct) saw
// the discovery request and the page.
#include <algorithm>
#include <functional>
#include <ostream>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "proxy_world.h"

namespace network_e2e {
namespace {

// Which of the two servers a case expects to see the check and the page: kProxy the one behind the
// proxy, kDirect the one reached directly.
enum class Way { kProxy, kDirect };

// One routing case: options for the proxy server, a setup that may write desktop settings into the
// World and returns the case's extra environment, and the way both requests are expected to take.
struct RouteCase {
  const char* name;
  test_netns::Tinyproxy::Options proxy;
  std::function<Env(World&)> setup;  // the case's environment (and desktop)
  Way way;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
  *out << c.name;
}

std::string through(const World& world) {
  return "http://" + world.proxy().authority();
}

// GNOME's proxy settings as a dconf keyfile.
std::string desktop(const std::string& mode, const World& world, const std::string& extra = {}) {
  // Both the https and http proxies point at port 3128 of the namespace's inner address; extra,
  // such as an ignore-hosts line, lands in the [system/proxy] group after mode.
  const std::string host = world.ns().inner_address();
  return "[system/proxy]\nmode='" + mode + "'\n" + extra + "\n[system/proxy/https]\nhost='" + host +
         "'\nport=3128\n[system/proxy/http]\nhost='" + host + "'\nport=3128\n";
}

class NetworkTest : public testing::Test {
 protected:
  // Every network test is skipped, with the namespace helpers' reason, where they cannot run.
  void SetUp() override {
    if (const auto reason = test_netns::unavailable_reason()) GTEST_SKIP() << *reason;
  }
};

class ProxyRoutes : public NetworkTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(ProxyRoutes, CheckAndPageTakeTheSameWay) {
  const RouteCase& c = GetParam();
  // Each case builds a fresh World, so servers, proxy logs and desktop settings never carry over
  // between cases.
  World world(c.proxy);
  // setup runs before first_launch because it may write the desktop settings the child then reads.
  const Outcome outcome = world.first_launch(c.setup(world));

  // The first launch saved the server and showed its page.
  ASSERT_EQ(outcome.saved, world.address()) << outcome.summary << "\n" << outcome.log;
  EXPECT_TRUE(outcome.page_loaded) << outcome.log;

  const Seen proxied = world.behind_proxy();
  const Seen direct = world.direct();
  // used and unused swap with the case's way, so one set of checks serves both directions.
  const Seen& used = c.way == Way::kProxy ? proxied : direct;
  const Seen& unused = c.way == Way::kProxy ? direct : proxied;
  EXPECT_GE(used.discovery, 1);
  EXPECT_GE(used.pages, 1);
  EXPECT_EQ(unused.discovery, 0) << "the check went the other way";
  EXPECT_EQ(unused.pages, 0) << "the page went the other way";
  // A tunnel in the proxy's log means an https request went through it, so tunnels are expected
  // exactly in the proxy cases.
  EXPECT_EQ(world.proxy().tunnels().empty(), c.way == Way::kDirect) << world.proxy().log();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProxyRoutes,
    testing::Values(
        RouteCase{"EnvironmentHttpsProxy",
                  {},
                  [](World& w) {
                    return Env{{"https_proxy", through(w)}};
                  },
                  Way::kProxy},
        RouteCase{"EnvironmentHttpProxyAlone",
                  {},
                  [](World& w) {
                    // Only http_proxy is set, yet the https check is expected to go through the
                    // proxy.
                    return Env{{"http_proxy", through(w)}};
                  },
                  Way::kProxy},
        RouteCase{"EnvironmentInCapitals",
                  {},
                  [](World& w) {
                    // The upper-case variable is expected to work like the lower-case one.
                    return Env{{"HTTPS_PROXY", through(w)}};
                  },
                  Way::kProxy},
        RouteCase{"EnvironmentExcludesTheHost",
                  {},
                  [](World& w) {
                    // no_proxy lists localhost, the host of the world's address, so the requests
                    // are expected to go direct despite https_proxy.
                    return Env{{"https_proxy", through(w)}, {"no_proxy", "example.org,localhost"}};
                  },
                  Way::kDirect},
        RouteCase{"EnvironmentAllProxy",
                  {},
                  [](World& w) {
                    // all_proxy alone is expected to leave both requests direct.
                    return Env{{"all_proxy", through(w)}};
                  },
                  Way::kDirect},
        RouteCase{"EnvironmentCredentials",
                  {.basic_auth = {{"alice", "s3cret"}}},
                  [](World& w) {
                    // Credentials in the URL's user part answer the proxy's basic authentication.
                    return Env{{"https_proxy", "http://alice:s3cret@" + w.proxy().authority()}};
                  },
                  Way::kProxy},
        RouteCase{"DesktopManual",
                  {},
                  [](World& w) {
                    // The empty ignore-hosts list is needed because the world's address is
                    // localhost, which the desktop's default list would exempt.
                    w.set_desktop(desktop("manual", w, "ignore-hosts=@as []"));
                    return Env{};
                  },
                  Way::kProxy},
        RouteCase{"DesktopManualWithCredentials",
                  {.basic_auth = {{"alice", "s3cret"}}},
                  [](World& w) {
                    // GNOME keeps credentials for its HTTP proxy only, which then
                    // serves https too when no HTTPS proxy is set.
                    w.set_desktop(
                        "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
                        "[system/proxy/http]\nhost='" +
                        w.ns().inner_address() +
                        "'\nport=3128\nuse-authentication=true\n"
                        "authentication-user='alice'\nauthentication-password='s3cret'\n");
                    return Env{};
                  },
                  Way::kProxy},
        RouteCase{"DesktopIgnoresLoopbackByDefault",
                  {},
                  [](World& w) {
                    // No ignore-hosts line, so the desktop's default list applies and the
                    // localhost address is expected to bypass the manual proxy.
                    w.set_desktop(desktop("manual", w));
                    return Env{};
                  },
                  Way::kDirect},
        RouteCase{"DesktopWithoutProxyOverridesTheEnvironment",
                  {},
                  [](World& w) {
                    w.set_desktop(desktop("none", w));
                    // Desktop mode none with proxy variables set: the desktop's choice is expected
                    // to win, sending both requests direct.
                    return Env{{"https_proxy", through(w)}, {"all_proxy", through(w)}};
                  },
                  Way::kDirect},
        RouteCase{"DesktopAutomaticFromPacFile",
                  {},
                  [](World& w) {
                    // The World's PAC file names the proxy for every URL; ignore-hosts is emptied
                    // so localhost is not exempt.
                    w.set_desktop("[system/proxy]\nmode='auto'\nautoconfig-url='" + w.pac_url() +
                                  "'\nignore-hosts=@as []\n");
                    return Env{};
                  },
                  Way::kProxy}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// One failure case: proxy options, the https_proxy URL given to the child, the exact diagnostic
// sentence expected, and an optional address typed at first launch.
struct FailureCase {
  const char* name;
  test_netns::Tinyproxy::Options proxy;
  std::function<std::string(const World&)> proxy_url;
  std::function<std::string(const World&)> sentence;
  const char* address = nullptr;  // typed instead of the platform's
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class ProxyFailures : public NetworkTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ProxyFailures, SayWhereTheWayBrokeAndSaveNothing) {
  const FailureCase& c = GetParam();
  World world(c.proxy);
  const Outcome outcome =
      world.first_launch({{"https_proxy", c.proxy_url(world)}}, c.address ? c.address : "");

  EXPECT_EQ(outcome.summary, c.sentence(world)) << outcome.log;
  // Nothing saved and no discovery request on either server: the check stopped before any world
  // server answered it.
  EXPECT_EQ(outcome.saved, "");
  EXPECT_EQ(world.behind_proxy().discovery, 0);
  EXPECT_EQ(world.direct().discovery, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ProxyFailures,
    testing::Values(
        FailureCase{"AsksForCredentials",
                    {.basic_auth = {{"alice", "s3cret"}}},
                    through,
                    [](const World& w) {
                      // The proxy requires credentials and the URL gives none.
                      return "Le proxy « " + w.proxy().authority() +
                             " » demande une identification. Indiquez un identifiant et un mot "
                             "de passe valides dans les paramètres de proxy du système.";
                    }},
        FailureCase{"RejectsTheCredentials",
                    {.basic_auth = {{"alice", "s3cret"}}},
                    [](const World& w) { return "http://alice:wrong@" + w.proxy().authority(); },
                    [](const World& w) {
                      // A wrong password gets the same sentence as missing credentials.
                      return "Le proxy « " + w.proxy().authority() +
                             " » demande une identification. Indiquez un identifiant et un mot "
                             "de passe valides dans les paramètres de proxy du système.";
                    }},
        FailureCase{"RefusesTheTunnel",
                    {.only_connect_port = 1},
                    through,
                    [](const World& w) {
                      // only_connect_port is 1, not the servers' port, and the case expects the
                      // proxy to refuse the tunnel to them.
                      return "Le proxy « " + w.proxy().authority() +
                             " » refuse l’accès à ce serveur. Vérifiez l’adresse.";
                    }},
        // Past the proxy, the server itself is down: the server's sentence.
        FailureCase{"CannotReachTheServer",
                    {},
                    through,
                    [](const World&) {
                      // Port 1 on localhost is typed instead of the world's port, so neither world
                      // server is the target.
                      return std::string(
                          "Serveur injoignable. Vérifiez l’adresse et votre "
                          "connexion Internet.");
                    },
                    "https://localhost:1/"},
        FailureCase{"CannotBeReached",
                    {},
                    [](const World& w) { return "http://" + w.ns().inner_address() + ":3999"; },
                    [](const World& w) {
                      // Port 3999 of the namespace's address instead of the proxy's authority; the
                      // sentence names that host and port.
                      return "Le proxy « " + w.ns().inner_address() +
                             ":3999 » est injoignable. Vérifiez les paramètres de proxy du système "
                             "et votre connexion Internet.";
                    }}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The update service's requests take the proxy as the check does, and name
// it when it turns them down.
TEST_F(NetworkTest, UpdateRequestsTakeTheProxyOfTheCheck) {
  // The proxy requires basic authentication throughout, so the two runs differ only in the
  // credentials they give.
  World world({.basic_auth = {{"alice", "s3cret"}}});
  struct Case {
    std::string proxy_url;
    std::string error;  // empty: the request reaches the server behind the proxy
  };
  // First with valid credentials, expected to reach the server with status 200; then without,
  // expected to fail with a 407 that names the proxy.
  const Case cases[] = {
      {"http://alice:s3cret@" + world.proxy().authority(), ""},
      {through(world), "the proxy " + world.proxy().authority() + " requires authentication (407)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy_url);
    // Each run is the limit child with a 10-second limit and the world's CA; the result is null
    // when the child fails or prints no JSON.
    const nlohmann::json result = world.run_requests({{"https_proxy", c.proxy_url}});
    ASSERT_TRUE(result.is_object());
    if (c.error.empty()) {
      EXPECT_EQ(result["update_error"], "");
      EXPECT_EQ(result["update_status"], 200);
    } else {
      // Only a substring is checked, so wording around it may differ.
      EXPECT_NE(result["update_error"].get<std::string>().find(c.error), std::string::npos)
          << result["update_error"];
    }
  }
  // Both went through the proxy: the direct server saw nothing.
  EXPECT_EQ(world.behind_proxy().pages, 1);
  // Across both runs the direct server counts neither page nor discovery requests.
  EXPECT_EQ(world.direct().pages + world.direct().discovery, 0);
}

}  // namespace
}  // namespace network_e2e
