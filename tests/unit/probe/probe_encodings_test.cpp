// Discovery documents in every content coding a server may use, asked for or
// not: the probe offers what its client decodes and reads the document.
#include <ostream>
#include <string>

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
      // Sent whatever the request said; the type is one the test server
      // never compresses on its own.
      const std::string document =
          R"({"service":"zeva-web","reachable":true,"backend_reachable":true})";
      response.set_content(test_https::encode(coding, document), "application/octet-stream");
      if (coding != Coding::identity)
        response.set_header("Content-Encoding", std::string(test_https::coding_name(coding)));
    });
  });

  const probe::Diagnostic diagnostic = probe_at(server.base_url());

  EXPECT_TRUE(diagnostic.ok()) << diagnostic.message;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string offered = requests[0].headers.count("Accept-Encoding") != 0
                                  ? requests[0].headers.find("Accept-Encoding")->second
                                  : "";
  for (const char* name : {"gzip", "deflate", "br"})
    EXPECT_NE(offered.find(name), std::string::npos) << name << " not offered in: " << offered;
}

INSTANTIATE_TEST_SUITE_P(Codings, ProbeEncodings,
                         testing::Values(Coding::identity, Coding::gzip, Coding::deflate,
                                         Coding::br),
                         [](const testing::TestParamInfo<Coding>& info) {
                           return info.param == Coding::identity
                                      ? std::string("identity")
                                      : std::string(test_https::coding_name(info.param));
                         });

}  // namespace
}  // namespace probe_test
