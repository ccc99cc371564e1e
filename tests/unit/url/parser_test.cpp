// What the web-platform-tests data cannot express: byte input that is not
// UTF-8, the stored host kinds, the C++ API around parsing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "url/url.h"

namespace {

// One parse expectation. An empty href stands for failure, so no case can expect an empty
// serialisation.
struct HrefCase {
  std::string input;
  std::string href;  // empty: parsing fails
};

// gtest finds this through argument-dependent lookup, so a failing case is named by its escaped
// input instead of the struct's raw bytes.
void PrintTo(const HrefCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

class IllFormedUtf8Test : public testing::TestWithParam<HrefCase> {};

TEST_P(IllFormedUtf8Test, BecomesReplacementCharacter) {
  const auto parsed = url::Url::parse(GetParam().input);
  if (GetParam().href.empty()) {
    EXPECT_FALSE(parsed.has_value());
  } else {
    // ASSERT stops the test before href() could be called on an empty optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->href(), GetParam().href);
  }
}

// Each ill-formed byte sequence in a path, query, fragment or opaque path becomes U+FFFD,
// serialised as %EF%BF%BD. The fragment's three bytes yield three of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, IllFormedUtf8Test,
    testing::Values(HrefCase{"https://h/a\xFF"
                             "b?\xC3#\xED\xA0\x80",
                             "https://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
                    HrefCase{"sc:\xE2\x82", "sc:%EF%BF%BD"},
                    // A host cannot hold U+FFFD, raw or percent-decoded.
                    HrefCase{"https://h\xFF.com/", ""}, HrefCase{"https://h%FF.com/", ""},
                    // Opaque hosts percent-encode it.
                    HrefCase{"sc://h\xFF/", "sc://h%EF%BF%BD/"}));

// Checks which host kind is stored, not just its text. A domain is lowercased with its trailing
// dot kept, and 0300 (192) and 0xa8 (168) fill two bytes while the last part 1 fills the other
// two, giving 0xC0A80001. An opaque host keeps its escape undecoded, and file's localhost becomes
// an empty host.
TEST(UrlParseTest, StoresHostKinds) {
  struct HostCase {
    std::string input;
    std::optional<url::Host> host;
  };
  const HostCase cases[] = {
      {"https://Example.COM./", url::Domain{"example.com."}},
      {"http://0300.0xa8.1/", url::IPv4{0xC0A80001}},
      {"http://4294967295/", url::IPv4{0xFFFFFFFF}},
      {"http://[1:0::0:8]/", url::IPv6{{1, 0, 0, 0, 0, 0, 0, 8}}},
      {"sc://Opaque%41/", url::OpaqueHost{"Opaque%41"}},
      {"sc:///path", url::EmptyHost{}},
      {"file://localhost/etc", url::EmptyHost{}},
      {"mailto:someone@example.com", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = url::Url::parse(c.input);
    ASSERT_TRUE(parsed.has_value()) << c.input;
    // host() is an optional variant compared whole, so the kind must match as well as the value.
    EXPECT_EQ(parsed->host(), c.host) << c.input;
  }
}

TEST(UrlParseTest, HostSerialisation) {
  EXPECT_EQ(url::serialize_host(url::IPv4{0x7F000001}), "127.0.0.1");
  EXPECT_EQ(url::serialize_host(url::IPv6{{0, 0, 0, 0, 0, 0, 0, 1}}), "[::1]");
  // The first of two equally long zero runs is compressed; a lone zero is not.
  EXPECT_EQ(url::serialize_host(url::IPv6{{1, 0, 0, 2, 0, 0, 3, 0}}), "[1::2:0:0:3:0]");
  // Pieces print in lowercase hex with no leading zeros.
  EXPECT_EQ(url::serialize_host(url::IPv6{{0xABCD, 0, 1, 2, 3, 4, 5, 6}}), "[abcd:0:1:2:3:4:5:6]");
  EXPECT_EQ(url::serialize_host(url::EmptyHost{}), "");
}

TEST(UrlParseTest, ComponentsAndPortDefaults) {
  // "%2e%2E" counts as ".." in either case and removes "a", and "." is dropped. 443 is the https
  // default, so the port is stored as absent.
  const auto u = url::Url::parse("HTTPS://u:p@h:443/a/%2e%2E/b/./c?x=1#top");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->port(), std::nullopt);
  EXPECT_EQ(u->path_segments(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(u->query(), "x=1");
  EXPECT_EQ(u->fragment(), "top");
  EXPECT_TRUE(u->is_special());
  EXPECT_FALSE(u->has_opaque_path());
  // Passing true drops only the fragment; the credentials stay in the serialisation.
  EXPECT_EQ(u->serialize(/*exclude_fragment=*/true), "https://u:p@h/b/c?x=1");

  // 443 is not http's default, so here it is kept, and both getters show it.
  const auto other_port = url::Url::parse("http://h:443/");
  ASSERT_TRUE(other_port.has_value());
  EXPECT_EQ(other_port->port(), 443);
  EXPECT_EQ(other_port->host_getter(), "h:443");
  EXPECT_EQ(other_port->port_getter(), "443");
}

TEST(UrlParseTest, EmptyQueryAndFragmentAreKeptButNotShown) {
  const auto u = url::Url::parse("https://h/?#");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->query(), "");
  EXPECT_EQ(u->fragment(), "");
  EXPECT_EQ(u->search(), "");
  EXPECT_EQ(u->hash(), "");
  EXPECT_EQ(u->href(), "https://h/?#");
}

TEST(UrlParseTest, BaseGivenAsText) {
  // ".." from /a/b/c climbs from the directory /a/b/ to /a/, giving /a/x.
  EXPECT_EQ(url::Url::parse("../x?y", "https://h/a/b/c")->href(), "https://h/a/x?y");
  // The base must parse on its own.
  EXPECT_FALSE(url::Url::parse("x", "not a base").has_value());
  // Even an absolute input fails when the base text given with it does not parse.
  EXPECT_FALSE(url::Url::parse("https://h/", "not a base").has_value());
  // A relative input needs a base.
  EXPECT_FALSE(url::Url::parse("/path").has_value());
}

TEST(UrlParseTest, EqualityIncludesFragment) {
  // Scheme case and an explicit default port do not change equality, since the parsed forms are
  // compared.
  EXPECT_EQ(*url::Url::parse("HTTP://h:80/a"), *url::Url::parse("http://h/a"));
  EXPECT_FALSE(*url::Url::parse("http://h/a#x") == *url::Url::parse("http://h/a"));
}

TEST(UrlParseTest, DefaultPorts) {
  EXPECT_EQ(url::default_port("http"), 80);
  EXPECT_EQ(url::default_port("https"), 443);
  EXPECT_EQ(url::default_port("ws"), 80);
  EXPECT_EQ(url::default_port("wss"), 443);
  EXPECT_EQ(url::default_port("ftp"), 21);
  EXPECT_EQ(url::default_port("file"), std::nullopt);
  // Scheme lookup is case-sensitive: only lowercase names are known.
  EXPECT_EQ(url::default_port("HTTP"), std::nullopt);
}

TEST(UrlParseTest, ConcurrentParsingWithIdna) {
  // The IDNA object is shared: parse international names from several
  // threads at once, first use included.
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and all threads are joined before the results are read,
  // so no lock is needed.
  std::vector<std::string> results(4);
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&results, t] {
      for (int i = 0; i < 200; ++i) {
        const auto u = url::Url::parse("https://B\u00FCcher.example/\u00E9");
        results[t] = u ? u->href() : "failure";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // IDNA turns the domain into punycode, while the path's é is percent-encoded as UTF-8.
  for (const auto& r : results) EXPECT_EQ(r, "https://xn--bcher-kva.example/%C3%A9");
}

}  // namespace
