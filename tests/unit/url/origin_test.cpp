/*
 * Tests url::Origin against parsed URLs. SameOriginTest compares the origins of two URLs,
 * OriginSerializeTest checks the serialized text, and two plain tests cover the identity of opaque
 * origins and the accessors of tuple origins. origin_of parses a URL and takes its origin. When
 * parsing fails, it records a non-fatal failure and returns a fresh opaque origin.
 */
#include <gtest/gtest.h>

#include <string>

#include "url/url.h"

namespace {

url::Origin origin_of(const std::string& input) {
  auto parsed = url::Url::parse(input);
  EXPECT_TRUE(parsed.has_value()) << input;
  // A fresh opaque origin equals nothing else, so a URL that fails to parse also makes its
  // comparison a non-match.
  return parsed ? parsed->origin() : url::Origin::opaque();
}

struct SameOriginCase {
  std::string a;
  std::string b;
  bool same;
};

// PrintTo makes gtest name each case by its two URLs instead of its raw bytes.
void PrintTo(const SameOriginCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
}

class SameOriginTest : public testing::TestWithParam<SameOriginCase> {};

TEST_P(SameOriginTest, Compares) {
  const auto& c = GetParam();
  EXPECT_EQ(origin_of(c.a) == origin_of(c.b), c.same) << c.a << " vs " << c.b;
}

// Equal pairs differ only in host case, an explicit default port, path, query, fragment or
// credentials, or in another spelling of the same host. For example, "0x7f.1" reads as hex 127,
// with its last part 1 filling the remaining three bytes, giving 127.0.0.1. "[0:0::1]" is ::1, and
// the Unicode host matches its punycode form.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameOriginTest,
    testing::Values(SameOriginCase{"https://example.com/a", "https://EXAMPLE.com:443/b?q#f", true},
                    SameOriginCase{"https://example.com/", "http://example.com/", false},
                    SameOriginCase{"https://example.com/", "https://example.com:8443/", false},
                    SameOriginCase{"https://example.com/", "https://www.example.com/", false},
                    SameOriginCase{"https://user:pw@example.com/", "https://example.com/", true},
                    SameOriginCase{"http://127.0.0.1/", "http://0x7f.1/", true},
                    SameOriginCase{"https://[::1]/", "https://[0:0::1]:443/", true},
                    SameOriginCase{"https://b\u00FCcher.example/", "https://xn--bcher-kva.example/",
                                   true},
                    // A blob URL takes the origin of the http(s) URL it wraps.
                    SameOriginCase{"blob:https://example.com/7c1d", "https://example.com/", true},
                    SameOriginCase{"blob:http://example.com:81/x", "http://example.com:81/", true},
                    // Every opaque origin is a new one.
                    SameOriginCase{"file:///tmp/a", "file:///tmp/a", false},
                    SameOriginCase{"data:text/plain,x", "data:text/plain,x", false},
                    SameOriginCase{"blob:file:///tmp/a", "blob:file:///tmp/a", false},
                    SameOriginCase{"sc://host/", "sc://host/", false}));

struct SerializeCase {
  std::string input;
  std::string origin;
};

void PrintTo(const SerializeCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

class OriginSerializeTest : public testing::TestWithParam<SerializeCase> {};

TEST_P(OriginSerializeTest, Serializes) {
  EXPECT_EQ(origin_of(GetParam().input).serialize(), GetParam().origin) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginSerializeTest,
    testing::Values(SerializeCase{"https://Example.COM:443/path", "https://example.com"},
                    SerializeCase{"http://example.com:8080/", "http://example.com:8080"},
                    SerializeCase{"wss://[::ffff:1.2.3.4]:9000/", "wss://[::ffff:102:304]:9000"},
                    SerializeCase{"ftp://h:21/", "ftp://h"},
                    SerializeCase{"blob:https://a.example:444/uuid", "https://a.example:444"},
                    // Only http(s) inner URLs give blob URLs a tuple origin.
                    SerializeCase{"blob:ws://example.org/", "null"},
                    SerializeCase{"blob:blob:https://example.org/", "null"},
                    SerializeCase{"blob:not a url", "null"},
                    SerializeCase{"file:///etc/hosts", "null"},
                    SerializeCase{"about:blank", "null"},
                    SerializeCase{"zeva-notara://open?path=/x", "null"}));

// A copy shares the identity of the opaque origin it came from, but a second call to opaque()
// makes a different one.
TEST(OriginTest, OpaqueOriginEqualsOnlyItsCopies) {
  const auto a = url::Origin::opaque();
  const auto copy = a;
  const auto b = url::Origin::opaque();
  EXPECT_TRUE(a.is_opaque());
  EXPECT_EQ(a, copy);
  EXPECT_NE(a, b);
  EXPECT_NE(a, url::Origin::tuple("https", url::Domain{"example.com"}, std::nullopt));
  // An opaque origin's accessors answer without a tuple.
  EXPECT_EQ(a.scheme(), "");
  EXPECT_EQ(a.port(), std::nullopt);
}

TEST(OriginTest, TupleAccessors) {
  const auto origin = origin_of("https://example.com:8443/x");
  ASSERT_FALSE(origin.is_opaque());
  EXPECT_EQ(origin.scheme(), "https");
  EXPECT_EQ(origin.host(), url::Host{url::Domain{"example.com"}});
  // A non-default port such as 8443 is kept in the tuple.
  EXPECT_EQ(origin.port(), 8443);
  EXPECT_EQ(origin, url::Origin::tuple("https", url::Domain{"example.com"}, 8443));
}

}  // namespace
