// The update service's HTTP client: answers in every content coding a server
// may use, asked for or not, reach the caller decoded.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings.h"
#include "https_server.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "update/http.h"

namespace update_test {
namespace {

using test_https::Coding;

// One instance runs per coding in test_https::kCodings, each named after its coding by
// PrintToStringParamName.
class UpdateHttpEncodings : public testing::TestWithParam<Coding> {
 protected:
  test_temp::TempDir dir_;
  // Built after dir_ because members are initialised in declaration order and the PKI files are
  // written under dir_.path().
  test_https::TestPki pki_ = test_https::TestPki::create(dir_.path());
};

TEST_P(UpdateHttpEncodings, DecodesTheAnswer) {
  const Coding coding = GetParam();
  const std::string manifest = R"({"version":"9.0.0","notes":")" + std::string(2000, 'n') + R"("})";
  test_https::HttpsServer server(pki_, [&](httplib::Server& http) {
    http.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& response) {
      // The answer is encoded with the case's coding whatever the request offered, so the client
      // must decode codings it may not have asked for.
      test_https::answer_encoded(response, coding, manifest);
    });
  });

  // The body limit, 1 << 20 = 1,048,576 bytes, is far above the manifest's size, so only decoding
  // can make the comparison fail; ca_file lets the client accept the test server's certificate.
  const auto response = update::http::get({.url = server.base_url() + "manifest.json",
                                           .accept = "application/json",
                                           .time_limit = std::chrono::seconds(10),
                                           .max_body_bytes = 1 << 20,
                                           .ca_file = pki_.ca_cert.string()});

  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, manifest);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // There is exactly one request, so no retry happened, and codings_not_offered must find nothing
  // for it.
  EXPECT_EQ(test_https::codings_not_offered(requests[0]), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Codings, UpdateHttpEncodings, testing::ValuesIn(test_https::kCodings),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace update_test
