// Servers that answer: every verdict the probe draws from an answer, against
// real HTTPS servers on loopback.
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "https_server.h"
#include "probe_fixture.h"
#include "raw_servers.h"

namespace probe_test {
namespace {

using namespace std::chrono_literals;
using test_https::HttpsServer;

constexpr const char* kUpDocument =
    R"({"service":"zeva-web","reachable":true,"backend_reachable":true})";
constexpr const char* kNoDiscovery =
    "Ce serveur répond mais ne fournit pas la découverte ZEVA. Vérifiez l’adresse.";
constexpr const char* kNotZevaWeb = "Ce serveur n’est pas un Web ZEVA.";
constexpr const char* kBackendDown =
    "Le Web ZEVA répond, mais son service de données (Backend) est indisponible. Réessayez plus "
    "tard ou travaillez hors connexion.";

// A valid document with a filler member, bytes long in all.
std::string padded_document(size_t bytes) {
  const std::string head =
      R"({"service":"zeva-web","reachable":true,"backend_reachable":true,"pad":")";
  const std::string tail = R"("})";
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

struct AnswerCase {
  const char* name;
  int status;
  std::string content_type;
  std::string body;
  bool web_ok;
  bool backend_ok;
  const char* message;  // nullptr: the success sentence with the measured latency
  const char* location = nullptr;
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.name;
}

class ProbeAnswers : public ProbeFixture, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ProbeAnswers, GivesTheVerdictOfTheAnswer) {
  const AnswerCase& c = GetParam();
  HttpsServer server(pki().trusted, [&c](httplib::Server& http) {
    http.Get("/mobile/setup/", [&c](const httplib::Request&, httplib::Response& response) {
      response.status = c.status;
      if (c.location) response.set_header("Location", c.location);
      response.set_content(c.body, c.content_type.c_str());
    });
    // Where the redirect points: a perfect document, which must not be read.
    http.Get("/moved/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kUpDocument, "application/json");
    });
  });

  const probe::Diagnostic diagnostic = probe_at(server.base_url());

  EXPECT_EQ(diagnostic.url, server.base_url());
  EXPECT_TRUE(diagnostic.address_ok);
  EXPECT_EQ(diagnostic.web_ok, c.web_ok);
  EXPECT_EQ(diagnostic.backend_ok, c.backend_ok);
  EXPECT_EQ(diagnostic.message,
            c.message ? std::string(c.message) : success_sentence(diagnostic.latency_ms));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/mobile/setup/");
}

const std::string kJson = "application/json";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ProbeAnswers,
    testing::Values(
        AnswerCase{"AllUp", 200, kJson, kUpDocument, true, true, nullptr},
        AnswerCase{"OlderServiceName", 200, kJson,
                   R"({"service":"zova-web","reachable":true,"backend_reachable":true})", true,
                   true, nullptr},
        AnswerCase{"OtherMembersIgnored", 200, kJson,
                   R"({"version":"4.2","service":"zeva-web","reachable":true,)"
                   R"("backend_reachable":true,"extra":{"a":[1,2]}})",
                   true, true, nullptr},
        AnswerCase{"ContentTypeNotChecked", 200, "text/plain", kUpDocument, true, true, nullptr},
        AnswerCase{"ReachableAsString", 200, kJson,
                   R"({"service":"zeva-web","reachable":"true","backend_reachable":true})", false,
                   false, kNotZevaWeb},
        AnswerCase{"ReachableMissing", 200, kJson,
                   R"({"service":"zeva-web","backend_reachable":true})", false, false, kNotZevaWeb},
        AnswerCase{"ReachableFalse", 200, kJson,
                   R"({"service":"zeva-web","reachable":false,"backend_reachable":true})", false,
                   false, kNotZevaWeb},
        AnswerCase{"OtherService", 200, kJson,
                   R"({"service":"zeva-api","reachable":true,"backend_reachable":true})", false,
                   false, kNotZevaWeb},
        AnswerCase{"ServiceCaseMatters", 200, kJson,
                   R"({"service":"ZEVA-web","reachable":true,"backend_reachable":true})", false,
                   false, kNotZevaWeb},
        AnswerCase{"JsonArray", 200, kJson, R"([{"service":"zeva-web","reachable":true}])", false,
                   false, kNotZevaWeb},
        AnswerCase{"JsonString", 200, kJson, R"("zeva-web")", false, false, kNotZevaWeb},
        AnswerCase{"BackendUpButStatus503", 503, kJson, kUpDocument, true, false, kBackendDown},
        AnswerCase{"BackendUpButStatus404", 404, kJson, kUpDocument, true, false, kBackendDown},
        AnswerCase{"BackendDown", 200, kJson,
                   R"({"service":"zeva-web","reachable":true,"backend_reachable":false})", true,
                   false, kBackendDown},
        AnswerCase{"BackendMissing", 200, kJson, R"({"service":"zeva-web","reachable":true})", true,
                   false, kBackendDown},
        AnswerCase{"BackendAsString", 200, kJson,
                   R"({"service":"zeva-web","reachable":true,"backend_reachable":"true"})", true,
                   false, kBackendDown},
        AnswerCase{"RedirectNotFollowed", 301, "text/html",
                   "<html><body><a href=\"/moved/\">Moved</a></body></html>", false, false,
                   kNoDiscovery, "/moved/"},
        AnswerCase{"HtmlPage", 200, "text/html", "<!doctype html><title>Accueil</title>", false,
                   false, kNoDiscovery},
        AnswerCase{"EmptyBody", 200, kJson, "", false, false, kNoDiscovery},
        AnswerCase{"TrailingGarbage", 200, kJson, std::string(kUpDocument) + " x", false, false,
                   kNoDiscovery},
        AnswerCase{"LargeButBounded", 200, kJson, padded_document(1000 * 1024), true, true,
                   nullptr},
        AnswerCase{"LargerThanOneMebibyte", 200, kJson, padded_document(1024 * 1024 + 1), false,
                   false, kNoDiscovery}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

class ProbeExchange : public ProbeFixture {};

TEST_F(ProbeExchange, SendsOneGetWithTheDesktopHeaders) {
  HttpsServer server(pki().trusted, [](httplib::Server& http) {
    http.Get("/mobile/setup/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kUpDocument, "application/json");
    });
  });

  ASSERT_TRUE(probe_at(server.base_url()).ok());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/mobile/setup/");
  EXPECT_EQ(request.headers.count("User-Agent"), 1u);
  EXPECT_EQ(request.headers.find("User-Agent")->second, "ZEVA-Notara-Desktop/1.0.0");
  // The client's own Accept is replaced, not joined by a second one.
  EXPECT_EQ(request.headers.count("Accept"), 1u);
  EXPECT_EQ(request.headers.find("Accept")->second, "application/json");
}

TEST_F(ProbeExchange, LatencyCoversTheWaitForTheAnswer) {
  HttpsServer server(pki().trusted, [](httplib::Server& http) {
    http.Get("/mobile/setup/", [](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(60ms);
      response.status = 301;
      response.set_header("Location", "/elsewhere/");
      response.set_content("<html></html>", "text/html");
    });
  });

  const probe::Diagnostic diagnostic = probe_at(server.base_url());

  EXPECT_GE(diagnostic.latency_ms, 60u);
  EXPECT_EQ(diagnostic.message, kNoDiscovery);
}

// A body that arrives long after the headers: the latency ends with the
// headers, the verdict still waits for the whole body.
TEST_F(ProbeExchange, LatencyStopsAtTheHeaders) {
  HttpsServer server(pki().trusted, [](httplib::Server& http) {
    http.Get("/mobile/setup/", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/json", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(1500ms);
            sink.write(kUpDocument, std::char_traits<char>::length(kUpDocument));
            sink.done();
            return true;
          });
    });
  });

  const probe::Diagnostic diagnostic = probe_at(server.base_url());

  EXPECT_TRUE(diagnostic.ok());
  EXPECT_LT(diagnostic.latency_ms, 1500u);
  EXPECT_EQ(diagnostic.message, success_sentence(diagnostic.latency_ms));
}

TEST_F(ProbeExchange, TimeLimitAlsoBoundsTheBody) {
  std::atomic<bool> probe_done = false;
  HttpsServer server(pki().trusted, [&probe_done](httplib::Server& http) {
    http.Get("/mobile/setup/", [&probe_done](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/json",
                                            [&probe_done](size_t, httplib::DataSink& sink) {
                                              sink.write("{", 1);
                                              while (!probe_done) std::this_thread::sleep_for(20ms);
                                              return false;
                                            });
    });
  });

  const probe::Diagnostic diagnostic = probe_at(server.base_url(), 1);
  probe_done = true;

  EXPECT_TRUE(diagnostic.address_ok);
  EXPECT_FALSE(diagnostic.web_ok);
  EXPECT_EQ(diagnostic.message, kNoDiscovery);
}

// Headers and the start of a valid document, then the connection drops.
TEST_F(ProbeExchange, BodyCutShortIsNoDocument) {
  test_https::ScriptedTlsServer server(
      pki().trusted,
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n"
      R"({"service":"zeva-web","reachable":true,"backend_reachable":true)");

  const probe::Diagnostic diagnostic = probe_at(server.base_url());

  EXPECT_TRUE(diagnostic.address_ok);
  EXPECT_FALSE(diagnostic.web_ok);
  EXPECT_FALSE(diagnostic.backend_ok);
  EXPECT_EQ(diagnostic.message, kNoDiscovery);
}

// The server speaks HTTP over the secure connection but never finishes an
// answer: its header block does not end, or only interim answers come. The
// secure connection worked; what the server gives is no discovery document.
TEST_F(ProbeExchange, AnswerThatNeverEndsItsHeadersIsNoDocument) {
  std::string header_flood = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 40000; ++i) header_flood += "X-Flood-" + std::to_string(i) + ": 1\r\n";
  std::string endless_interim;
  for (int i = 0; i < 40000; ++i) endless_interim += "HTTP/1.1 100 Continue\r\n\r\n";
  for (const auto& [name, reply] : {std::pair{"header flood", header_flood},
                                    std::pair{"endless 100 Continue", endless_interim}}) {
    SCOPED_TRACE(name);
    test_https::ScriptedTlsServer server(pki().trusted, reply);

    const probe::Diagnostic diagnostic = probe_at(server.base_url());

    EXPECT_TRUE(diagnostic.address_ok);
    EXPECT_FALSE(diagnostic.web_ok);
    EXPECT_FALSE(diagnostic.backend_ok);
    EXPECT_EQ(diagnostic.message, kNoDiscovery);
  }
}

}  // namespace
}  // namespace probe_test
