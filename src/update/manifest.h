// The update manifest the update server sends when it has a release.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/semver.h"

namespace update {

// Where a package is and how it is signed.
struct Package {
  std::string url;
  std::string signature;
};

struct Manifest {
  std::string version_text;
  Version version;
  std::string notes;  // empty when absent
  std::optional<std::string> pub_date;
  // The `platforms` object as sent; an entry is checked when it is picked.
  std::optional<nlohmann::json> platforms;
  std::optional<Package> package;  // top-level url and signature, without `platforms`
};

inline constexpr std::string_view kInvalidRelease =
    "Could not fetch a valid release JSON from the remote";

// The manifest of a 2xx body, or the update service's error text.
std::expected<Manifest, std::string> parse_manifest(std::string_view body);

// The package for this system: `platforms` under "<target>-<arch>-<kind>",
// then "<target>-<arch>"; the top-level url and signature without `platforms`.
std::expected<Package, std::string> package_for(const Manifest& manifest, std::string_view target,
                                                std::string_view arch, std::string_view kind);

}  // namespace update
