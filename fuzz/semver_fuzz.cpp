// Semantic versions: precedence is a total order consistent with equality,
// whatever two versions are compared.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "update/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [first, second] = fuzz::two_parts(fuzz::text(data, size));
  const auto a = update::parse_version(first);
  const auto b = update::parse_version(second);
  if (a) FUZZ_CHECK((*a <=> *a) == 0, "a version differs from itself");
  if (!a || !b) return 0;
  const auto ab = *a <=> *b;
  const auto ba = *b <=> *a;
  FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "precedence is not antisymmetric");
  FUZZ_CHECK((*a == *b) == (ab == 0), "equality and precedence disagree");
  return 0;
}
