// minisign keys and signatures. Whatever the key and signature texts, a
// signature that passes binds exactly the bytes it was made for: the same
// bytes with one more at the end never pass.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "update/minisign.h"

namespace {

// Base64 of a public-key file made by `minisign -G`.
constexpr std::string_view kKnownKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDExN0Q0MkNFNjU2MjA5QQpSV1NhSUZibUxOUVhR"
    "Ulh4aUQ5NFl4RHVYQlVIdHlVb0VOdDl6Ylc2M3paYmhZb2llZWlwN0tVeAo=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [first, rest] = fuzz::two_parts(fuzz::text(data, size));
  const auto parts = fuzz::two_parts(rest);
  const std::string_view second = parts.first;
  const std::string_view package = parts.second;
  static const auto known = update::minisign::decode_public_key(kKnownKey);
  FUZZ_CHECK(known, "the fixed key does not decode");

  const auto binds_exactly = [&](const update::minisign::PublicKey& key) {
    if (!update::minisign::verify(package, second, key)) return;
    std::string longer(package);
    longer.push_back('\n');
    FUZZ_CHECK(!update::minisign::verify(longer, second, key),
               "a signature passed for other bytes");
  };
  if (const auto key = update::minisign::decode_public_key(first)) {
    FUZZ_CHECK(update::minisign::key_id_text(key->key_id).size() == 16, "a key id of odd size");
    binds_exactly(*key);
  }
  binds_exactly(*known);
  return 0;
}
