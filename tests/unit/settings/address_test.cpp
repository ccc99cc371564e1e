/*
 * Checks settings::normalize_address against a table of inputs. Each input expects either a
 * canonical href with its default label, or one of three refusal messages. The parameterized test
 * also ties normalize_address to is_canonical: a canonical text passes is_canonical, an input
 * passes it only when it already equals its canonical form, and a refused input never passes it.
 * Two plain tests cover default_label on a hostless URL and the exact-text rule of is_canonical.
 */
#include "settings/address.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

// The three refusal texts are compared byte for byte with result.error(), so any change to the
// wording in normalize_address has to be copied here.
constexpr const char* kEmpty = "Indiquez l’adresse Web de votre institution.";
constexpr const char* kInvalid = "Adresse de serveur invalide.";
constexpr const char* kNotPlain =
    "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.";

// Outcome of an accepted input: text is the href after normalization and label is what
// default_label returns for that address.
struct Canonical {
  std::string text;
  std::string label;
};
// Outcome of a refused input: the exact error string normalize_address returns.
struct Refused {
  std::string message;
};

struct AddressCase {
  std::string input;
  // The alternative held here decides which branch of the test body runs.
  std::variant<Canonical, Refused> expected;
};

class NormalizeAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(NormalizeAddress, GivesTheCanonicalAddressOrTheMessage) {
  const AddressCase& c = GetParam();
  const auto result = settings::normalize_address(c.input);
  if (const auto* canonical = std::get_if<Canonical>(&c.expected)) {
    // ASSERT ends the case before result-> is used on an error value; the streamed error text is
    // only built when the assertion fails.
    ASSERT_TRUE(result) << "refused with: " << result.error();
    EXPECT_EQ(result->href(), canonical->text);
    EXPECT_EQ(settings::default_label(*result), canonical->label);
    EXPECT_TRUE(settings::is_canonical(canonical->text));
    EXPECT_EQ(settings::is_canonical(c.input), c.input == canonical->text);
  } else {
    // The streamed result->href() is only evaluated when the assertion fails, that is, when a
    // value is present.
    ASSERT_FALSE(result) << "accepted as: " << result->href();
    EXPECT_EQ(result.error(), std::get<Refused>(c.expected).message);
    // A refused input can never be canonical, whatever its text.
    EXPECT_FALSE(settings::is_canonical(c.input));
  }
}

// Every accepted row keeps only the scheme, the host and a non-default port, with the path cut to
// "/". Example: in "example.org:0443" the port is read as a number, so 0443 equals the default 443
// and disappears from both href and label, while 8443 stays in both. Hosts come out lower-cased,
// with IPv4 shorthand expanded, IPv6 compressed and non-ASCII labels in punycode.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeAddress,
    testing::Values(
        // Completion, trimming and folding.
        AddressCase{"example.org", Canonical{"https://example.org/", "example.org"}},
        AddressCase{"https://example.org/", Canonical{"https://example.org/", "example.org"}},
        AddressCase{"  example.org \t\r\n", Canonical{"https://example.org/", "example.org"}},
        AddressCase{"\u00A0example.org\u3000", Canonical{"https://example.org/", "example.org"}},
        AddressCase{"\u2003\u1680example.org\u205F\u0085\u2029",
                    Canonical{"https://example.org/", "example.org"}},
        AddressCase{"HTTPS://Example.ORG/Notes/Today",
                    Canonical{"https://example.org/", "example.org"}},
        AddressCase{"example.org/a/b/c/", Canonical{"https://example.org/", "example.org"}},
        // Ports: 443 is the default and disappears; others stay and show in the label.
        AddressCase{"https://example.org:443/x", Canonical{"https://example.org/", "example.org"}},
        AddressCase{"example.org:0443", Canonical{"https://example.org/", "example.org"}},
        AddressCase{"example.org:8443/app",
                    Canonical{"https://example.org:8443/", "example.org:8443"}},
        // Hosts of every kind.
        AddressCase{"localhost", Canonical{"https://localhost/", "localhost"}},
        AddressCase{"127.0.0.1", Canonical{"https://127.0.0.1/", "127.0.0.1"}},
        AddressCase{"https://0x7f.1/", Canonical{"https://127.0.0.1/", "127.0.0.1"}},
        AddressCase{"[0:0:0:0:0:0:0:1]:8443", Canonical{"https://[::1]:8443/", "[::1]:8443"}},
        AddressCase{"Bücher.example",
                    Canonical{"https://xn--bcher-kva.example/", "xn--bcher-kva.example"}},
        AddressCase{"https://münchen.de/rathaus",
                    Canonical{"https://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de"}},
        // One slash after a special scheme: read as the URL Standard reads
        // it, never as a server named after the scheme.
        AddressCase{"https:/intranet.fr", Canonical{"https://intranet.fr/", "intranet.fr"}},
        AddressCase{"HTTPS:/Intranet.fr:8443/notes",
                    Canonical{"https://intranet.fr:8443/", "intranet.fr:8443"}},
        AddressCase{"https:\\intranet.fr", Canonical{"https://intranet.fr/", "intranet.fr"}},
        AddressCase{"localhost:/notes", Canonical{"https://localhost/", "localhost"}},
        // Nothing to go on.
        AddressCase{"", Refused{kEmpty}}, AddressCase{" \t\n ", Refused{kEmpty}},
        AddressCase{"\u3000\u00A0\u202F", Refused{kEmpty}},
        // Not a URL once completed.
        AddressCase{"https:example.org", Refused{kInvalid}},
        AddressCase{"https://", Refused{kInvalid}}, AddressCase{"https:///", Refused{kInvalid}},
        AddressCase{"https:/", Refused{kInvalid}}, AddressCase{"exa mple.org", Refused{kInvalid}},
        AddressCase{"example.org:65536", Refused{kInvalid}},
        AddressCase{"https://[::1/", Refused{kInvalid}},
        AddressCase{"example.org\xff", Refused{kInvalid}},
        // URLs, but not a plain HTTPS server address.
        AddressCase{"http://example.org/", Refused{kNotPlain}},
        AddressCase{"ftp://example.org/", Refused{kNotPlain}},
        AddressCase{"http:/intranet.fr", Refused{kNotPlain}},
        AddressCase{"zeva-notara://open/", Refused{kNotPlain}},
        AddressCase{"https://user@example.org/", Refused{kNotPlain}},
        AddressCase{"user:secret@example.org", Refused{kNotPlain}},
        AddressCase{"https://:secret@example.org/", Refused{kNotPlain}},
        AddressCase{"https://example.org/?q=1", Refused{kNotPlain}},
        AddressCase{"example.org?", Refused{kNotPlain}},
        AddressCase{"https://example.org/#top", Refused{kNotPlain}},
        AddressCase{"example.org/path#", Refused{kNotPlain}}));

// default_label falls back to the whole href when there is no host; the address is built with
// url::Url::parse so that a hostless URL exists to test.
TEST(DefaultLabel, IsTheWholeTextForAnAddressWithoutHost) {
  const auto address = url::Url::parse("mailto:team@example.org");
  ASSERT_TRUE(address);
  EXPECT_EQ(settings::default_label(*address), "mailto:team@example.org");
}

// is_canonical does no normalizing of its own. A missing slash, upper case, an explicit 443,
// trailing space, a path or a non-ASCII host each make it false, even where normalize_address
// would accept the text.
TEST(IsCanonical, RequiresTheExactCanonicalText) {
  EXPECT_TRUE(settings::is_canonical("https://example.org/"));
  EXPECT_TRUE(settings::is_canonical("https://example.org:8443/"));
  EXPECT_FALSE(settings::is_canonical("https://example.org"));
  EXPECT_FALSE(settings::is_canonical("https://example.org:8443"));
  EXPECT_FALSE(settings::is_canonical("https://Example.org/"));
  EXPECT_FALSE(settings::is_canonical("https://example.org:443/"));
  EXPECT_FALSE(settings::is_canonical("https://example.org/ "));
  EXPECT_FALSE(settings::is_canonical("https://example.org/app/"));
  EXPECT_FALSE(settings::is_canonical("https://bücher.example/"));
}

}  // namespace
