// The resolver's proxy entries as libcurl is given them: where the name of
// the server is resolved, what a message may show, what libcurl cannot use.
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "net/proxy.h"

namespace {

struct UriCase {
  const char* entry;
  std::optional<net::Proxy> proxy;  // none: not usable by libcurl
};

void PrintTo(const UriCase& c, std::ostream* out) {
  *out << c.entry;
}

class ProxyUri : public testing::TestWithParam<UriCase> {};

TEST_P(ProxyUri, BecomesLibcurlsProxy) {
  const UriCase& c = GetParam();
  const auto proxy = net::proxy_from_uri(c.entry);
  ASSERT_EQ(proxy.has_value(), c.proxy.has_value());
  if (!proxy) return;
  EXPECT_EQ(proxy->url, c.proxy->url);
  EXPECT_EQ(proxy->name, c.proxy->name);
  EXPECT_EQ(proxy->direct(), c.proxy->url.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ProxyUri,
    testing::Values(UriCase{"direct://", net::Proxy{}},
                    UriCase{"http://proxy.example:3128",
                            net::Proxy{"http://proxy.example:3128", "proxy.example:3128"}},
                    // Credentials go to libcurl still encoded, never into the name shown.
                    UriCase{"http://alice:s%40cret@10.0.0.1:8080",
                            net::Proxy{"http://alice:s%40cret@10.0.0.1:8080", "10.0.0.1:8080"}},
                    UriCase{"https://secure.example:443",
                            net::Proxy{"https://secure.example:443", "secure.example:443"}},
                    UriCase{"http://[2001:db8::1]:3128",
                            net::Proxy{"http://[2001:db8::1]:3128", "[2001:db8::1]:3128"}},
                    // SOCKS 5 and 4a get the server's name, as GIO sends it; SOCKS 4 cannot.
                    UriCase{"socks://gate.example:1080",
                            net::Proxy{"socks5h://gate.example:1080", "gate.example:1080"}},
                    UriCase{"socks5://gate.example:1080",
                            net::Proxy{"socks5h://gate.example:1080", "gate.example:1080"}},
                    UriCase{"socks4a://gate.example:1080",
                            net::Proxy{"socks4a://gate.example:1080", "gate.example:1080"}},
                    UriCase{"socks4://gate.example:1080",
                            net::Proxy{"socks4://gate.example:1080", "gate.example:1080"}},
                    UriCase{"ftp://files.example:21", std::nullopt},
                    UriCase{"not a uri", std::nullopt}, UriCase{"http://", std::nullopt}));

}  // namespace
