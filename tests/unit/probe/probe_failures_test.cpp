// Exchanges that end without an answer, and addresses the probe cannot use:
// each cause must give its own sentence, with no latency.
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "https_server.h"
#include "probe_fixture.h"
#include "raw_servers.h"
#include "url/url.h"

namespace probe_test {
namespace {

constexpr const char* kTimedOut =
    "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.";
constexpr const char* kUnreachable =
    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.";
constexpr const char* kSecureConnectionFailed = "Échec de la connexion sécurisée au serveur.";

// An endpoint kept alive for the duration of one probe.
struct Endpoint {
  std::shared_ptr<void> keep_alive;
  std::string base_url;
};

template <typename Server, typename... Args>
Endpoint start(Args&&... args) {
  auto server = std::make_shared<Server>(std::forward<Args>(args)...);
  const std::string base_url = server->base_url();
  return {std::move(server), base_url};
}

struct FailureCase {
  const char* name;
  std::function<Endpoint(const SharedPki&)> endpoint;
  long time_limit_s;
  const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class ProbeFailures : public ProbeFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(ProbeFailures, NamesTheCauseWithoutLatency) {
  const FailureCase& c = GetParam();
  const Endpoint endpoint = c.endpoint(pki());

  const probe::Diagnostic diagnostic = probe_at(endpoint.base_url, c.time_limit_s);

  EXPECT_EQ(diagnostic, (probe::Diagnostic{.url = endpoint.base_url,
                                           .address_ok = true,
                                           .web_ok = false,
                                           .backend_ok = false,
                                           .latency_ms = 0,
                                           .message = c.message}));
}

void serve_up_document(httplib::Server& http) {
  http.Get("/mobile/setup/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"service":"zeva-web","reachable":true,"backend_reachable":true})",
                         "application/json");
  });
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ProbeFailures,
    testing::Values(FailureCase{"NeverAnswers",
                                [](const SharedPki&) { return start<test_https::SilentServer>(); },
                                1, kTimedOut},
                    FailureCase{"ConnectionRefused",
                                [](const SharedPki&) { return start<test_https::RefusedPort>(); },
                                10, kUnreachable},
                    FailureCase{"NameDoesNotResolve",
                                [](const SharedPki&) {
                                  return Endpoint{nullptr, "https://name.invalid/"};
                                },
                                10, kUnreachable},
                    FailureCase{"CertificateFromUntrustedAuthority",
                                [](const SharedPki& pki) {
                                  return start<test_https::HttpsServer>(pki.untrusted,
                                                                        serve_up_document);
                                },
                                10, kUnreachable},
                    // The certificate names "localhost"; the engine would refuse
                    // "localhost." for it, so the check does too.
                    FailureCase{"HostWithAFinalDot",
                                [](const SharedPki& pki) {
                                  auto endpoint = start<test_https::HttpsServer>(pki.trusted,
                                                                                 serve_up_document);
                                  endpoint.base_url.replace(endpoint.base_url.find("localhost"), 9,
                                                            "localhost.");
                                  return endpoint;
                                },
                                10, kUnreachable},
                    FailureCase{"ClosesBeforeAnswering",
                                [](const SharedPki& pki) {
                                  return start<test_https::ScriptedTlsServer>(pki.trusted, "");
                                },
                                10, kSecureConnectionFailed},
                    FailureCase{"AnswersSomethingElseThanHttp",
                                [](const SharedPki& pki) {
                                  return start<test_https::ScriptedTlsServer>(
                                      pki.trusted, "SSH-2.0-OpenSSH_9.2\r\n\r\n");
                                },
                                10, kSecureConnectionFailed}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

class ProbeAddress : public ProbeFixture {};

TEST_F(ProbeAddress, UntrustedCertificateGetsNoRequestThrough) {
  test_https::HttpsServer server(pki().untrusted, serve_up_document);
  EXPECT_FALSE(probe_at(server.base_url()).ok());
  EXPECT_TRUE(server.requests().empty());
}

// Only https is spoken: a plain http address is refused before any
// connection is tried, so even a refused port gives the generic failure.
TEST_F(ProbeAddress, SpeaksNothingButHttps) {
  const test_https::RefusedPort port;
  const std::string address = "http://127.0.0.1:" + std::to_string(port.port()) + "/";

  const probe::Diagnostic diagnostic = probe_at(address);

  EXPECT_EQ(diagnostic.message, kSecureConnectionFailed);
  EXPECT_EQ(diagnostic.latency_ms, 0u);
}

TEST_F(ProbeAddress, NoDiscoveryPathBelowAnOpaqueAddress) {
  const probe::Diagnostic diagnostic = probe_at("mailto:someone@example.org");

  EXPECT_EQ(diagnostic, (probe::Diagnostic{.url = "mailto:someone@example.org",
                                           .address_ok = false,
                                           .web_ok = false,
                                           .backend_ok = false,
                                           .latency_ms = 0,
                                           .message = "Adresse invalide."}));
}

}  // namespace
}  // namespace probe_test
