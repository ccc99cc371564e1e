// The update manifest and the choice of its package. An accepted manifest has
// a version that prints back and parses to the same precedence.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto manifest = update::parse_manifest(fuzz::text(data, size));
  if (!manifest) {
    FUZZ_CHECK(!manifest.error().empty(), "a refusal without a reason");
    return 0;
  }
  const auto version = update::parse_version(manifest->version_text);
  FUZZ_CHECK(version && *version == manifest->version, "the version text and value disagree");
  for (const auto& [target, arch, kind] :
       {std::tuple{"linux", "x86_64", "zeva-tar"}, std::tuple{"darwin", "aarch64", "app"},
        std::tuple{"", "", ""}}) {
    const auto package = update::package_for(*manifest, target, arch, kind);
    if (package) FUZZ_CHECK(!package->url.empty(), "a package without an address");
  }
  return 0;
}
