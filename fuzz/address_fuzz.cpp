// The server address normaliser. An accepted address is canonical, its
// canonical text normalises to itself, and it has a label.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "settings/address.h"

// The raw input is checked with is_canonical separately from normalisation, so the two verdicts
// can be compared whether the address is refused or accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto address = settings::normalize_address(input);
  const bool canonical = settings::is_canonical(input);
  // A refused input must come with an error sentence and can never be canonical text.
  if (!address) {
    FUZZ_CHECK(!address.error().empty(), "a refusal without a sentence");
    FUZZ_CHECK(!canonical, "a canonical text that does not normalise");
    return 0;
  }
  const std::string href = address->href();
  FUZZ_CHECK(address->scheme() == "https", "a canonical address that is not https");
  FUZZ_CHECK(address->path() == "/" && !address->query() && !address->fragment(),
             "a canonical address with a path, query or fragment");
  // The href must normalise back to exactly itself, and the input counts as canonical only when it
  // already equals that href.
  FUZZ_CHECK(settings::is_canonical(href), "the canonical text is not canonical");
  const auto again = settings::normalize_address(href);
  FUZZ_CHECK(again && again->href() == href, "normalising the canonical text changes it");
  FUZZ_CHECK(canonical == (input == href), "is_canonical disagrees with the normaliser");
  // Every accepted address must yield a non-empty default label.
  FUZZ_CHECK(!settings::default_label(*address).empty(), "an address without a label");
  return 0;
}
