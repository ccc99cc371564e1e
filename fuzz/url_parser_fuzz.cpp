// The URL parser, alone and against a base. What it accepts serialises to a
// URL that parses again to the very same URL, component for component.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "url/url.h"

namespace {

void check_round_trip(const url::Url& parsed) {
  const std::string href = parsed.href();
  const auto again = url::Url::parse(href);
  FUZZ_CHECK(again, "the serialisation of a parsed URL does not parse");
  FUZZ_CHECK(again->href() == href, "the serialisation does not come back unchanged");
  FUZZ_CHECK(again->scheme() == parsed.scheme() && again->username() == parsed.username() &&
                 again->password() == parsed.password() && again->host() == parsed.host() &&
                 again->port() == parsed.port() &&
                 again->has_opaque_path() == parsed.has_opaque_path() &&
                 again->path() == parsed.path() && again->query() == parsed.query() &&
                 again->fragment() == parsed.fragment(),
             "a component changed across the round trip");
  // The getters and the origin must cope with whatever was accepted.
  (void)parsed.origin();
  (void)parsed.host_getter();
  (void)parsed.search();
  (void)parsed.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [input, base_text] = fuzz::two_parts(fuzz::text(data, size));
  if (const auto alone = url::Url::parse(input)) check_round_trip(*alone);
  if (const auto base = url::Url::parse(base_text)) {
    if (const auto relative = url::Url::parse(input, &*base)) check_round_trip(*relative);
  }
  (void)url::parse_form_urlencoded(input);
  return 0;
}
