// Semantic versions (semver.org 2.0.0): parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> prerelease;  // identifiers; build metadata is dropped

  // Precedence: build metadata never counts, a pre-release ranks below its
  // release, identifiers compare numerically when both are numbers.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// "1.2.3", "1.2.3-beta.1+build.5"; a leading "v" is allowed, as release tags
// often carry one. None when the text is not a version.
std::optional<Version> parse_version(std::string_view text);

}  // namespace update
