// Discovery documents in every content coding a server may use, asked for or
// not: the probe offers what its client decodes and reads the document.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings.h"
#include "https_server.h"
#include "probe_fixture.h"

namespace probe_test {
namespace {

using test_https::Coding;

class ProbeEncodings : public ProbeFixture, public testing::WithParamInterface<Coding> {};

TEST_P(ProbeEncodings, ReadsTheDocumentInThatCoding) {
  const Coding coding = GetParam();
  test_https::HttpsServer server(pki().trusted, [coding](httplib::Server& http) {
    http.Get("/mobile/setup/", [coding](const httplib::Request&, httplib::Response& response) {
      test_https::answer_encoded(
          response, coding, R"({"service":"zeva-web","reachable":true,"backend_reachable":true})");
    });
  });

  const probe::Diagnostic diagnostic = probe_at(server.base_url());

  EXPECT_TRUE(diagnostic.ok()) << diagnostic.message;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(test_https::codings_not_offered(requests[0]), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Codings, ProbeEncodings, testing::ValuesIn(test_https::kCodings),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace probe_test
