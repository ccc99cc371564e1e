// The update service's HTTP client: answers in every content coding a server
// may use, asked for or not, reach the caller decoded.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "encodings.h"
#include "https_server.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "update/http.h"

namespace update_test {
namespace {

using test_https::Coding;

class UpdateHttpEncodings : public testing::TestWithParam<Coding> {
 protected:
  test_temp::TempDir dir_;
  test_https::TestPki pki_ = test_https::TestPki::create(dir_.path());
};

TEST_P(UpdateHttpEncodings, DecodesTheAnswer) {
  const Coding coding = GetParam();
  const std::string manifest = R"({"version":"9.0.0","notes":")" + std::string(2000, 'n') + R"("})";
  test_https::HttpsServer server(pki_, [&](httplib::Server& http) {
    http.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& response) {
      // A type the test server never compresses on its own.
      response.set_content(test_https::encode(coding, manifest), "application/octet-stream");
      if (coding != Coding::identity)
        response.set_header("Content-Encoding", std::string(test_https::coding_name(coding)));
    });
  });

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
  const auto offered = requests[0].headers.find("Accept-Encoding");
  ASSERT_NE(offered, requests[0].headers.end());
  for (const char* name : {"gzip", "deflate", "br"})
    EXPECT_NE(offered->second.find(name), std::string::npos) << offered->second;
}

INSTANTIATE_TEST_SUITE_P(Codings, UpdateHttpEncodings,
                         testing::Values(Coding::identity, Coding::gzip, Coding::deflate,
                                         Coding::br),
                         [](const testing::TestParamInfo<Coding>& info) {
                           return info.param == Coding::identity
                                      ? std::string("identity")
                                      : std::string(test_https::coding_name(info.param));
                         });

}  // namespace
}  // namespace update_test
