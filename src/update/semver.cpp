/*
 * Parses semantic version text into Version and orders versions by semver precedence.
 * parse_version drops an optional "v", then cuts off and validates build metadata after the first
 * "+", then pre-release identifiers after the first "-", then requires exactly three dot-separated
 * numbers. operator<=> compares the three numbers, then the pre-release identifiers one by one
 * through compare_identifier.
 */
#include "update/semver.h"

#include <charconv>

namespace update {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// A numeric part: digits, no leading zero unless it is "0".
std::optional<uint64_t> parse_number(std::string_view text) {
  // "0" is accepted and "01" is rejected.
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports values above the uint64_t maximum as out of range, so an overlong number
  // fails instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Dot-separated identifiers, none empty; numeric ones without leading zeros
// when `numeric_rules` (pre-release; build metadata has no such rule).
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text,
                                                          bool numeric_rules) {
  std::vector<std::string> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // An empty part rejects "alpha..1", a trailing dot, and an empty text after "-" or "+".
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (!is_identifier_char(c)) return std::nullopt;
    // "01" is rejected here but "0a" passes because it is not all digits; build metadata accepts
    // "001".
    if (numeric_rules && all_digits(part) && part.size() > 1 && part.front() == '0')
      return std::nullopt;
    parts.emplace_back(part);
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Leading zeros are refused when parsing, so a longer digit string is the larger number ("9" <
    // "10") and no conversion is needed.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
    return a.compare(b) <=> 0;
  }
  // Numeric identifiers rank below alphanumeric ones, so "1" < "alpha".
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  // Byte order, so "Beta" sorts before "alpha".
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // Two versions without pre-release identifiers are equal here; otherwise the one without them is
  // greater, so 1.0.0 > 1.0.0-rc.1.
  if (prerelease.empty() || other.prerelease.empty())
    return other.prerelease.size() == prerelease.size() ? std::strong_ordering::equal
           : prerelease.empty()                         ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  const std::size_t n = std::min(prerelease.size(), other.prerelease.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(prerelease[i], other.prerelease[i]); c != 0) return c;
  // With every shared identifier equal, more identifiers wins: 1.0.0-alpha < 1.0.0-alpha.1.
  return prerelease.size() <=> other.prerelease.size();
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  Version version;

  // Cutting at "+" first keeps hyphens in the metadata, as in "1.0.0+build-5", from being read as
  // a pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    if (!parse_identifiers(text.substr(plus + 1), false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    auto prerelease = parse_identifiers(text.substr(dash + 1), true);
    if (!prerelease) return std::nullopt;
    version.prerelease = std::move(*prerelease);
    text = text.substr(0, dash);
  }

  uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

}  // namespace update
