// Versions and dates of the update manifest.
#include <gtest/gtest.h>

#include "update/rfc3339.h"
#include "update/semver.h"

namespace {

// Only neighbouring pairs are compared, so the list order is itself the expectation; for example
// "1.0.0-beta.2" must rank below "1.0.0-beta.11", which holds only if numeric identifiers compare
// as numbers and not as text.
TEST(VersionTest, PrecedenceFollowsSemanticVersioning) {
  // Each version ranks below the next one.
  const std::vector<std::string> ordered{
      "0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "1.1.0",        "1.10.0",        "2.0.0"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    SCOPED_TRACE(ordered[i] + " < " + ordered[i + 1]);
    const auto a = update::parse_version(ordered[i]);
    const auto b = update::parse_version(ordered[i + 1]);
    // ASSERT_TRUE ends the whole test on an unparsable entry, so the dereferences below never
    // touch an empty result.
    ASSERT_TRUE(a && b);
    EXPECT_LT(*a, *b);
  }
  // Build metadata and a tag's "v" do not count.
  EXPECT_EQ(*update::parse_version("v1.1.0+build.7"), *update::parse_version("1.1.0"));

  // Refused forms include leading zeros in a core number or a numeric pre-release ("01", "-01"),
  // an empty pre-release or build after "-" or "+", an empty identifier between dots, a leading
  // space, and a 20-digit major above even the 64-bit unsigned range.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                          "1.2.x", " 1.2.3", "1.2.3-beta..1", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(update::parse_version(bad));
  }
}

// Accepted forms include a leap day in a leap year with second 60, lower-case "t" and "z", six
// fraction digits, and a negative half-hour offset.
TEST(Rfc3339Test, DateTimes) {
  for (const char* good : {"2024-02-29T23:59:60Z", "2025-01-01t00:00:00z",
                           "2025-06-30T12:00:00.123456+02:00", "2025-06-30T12:00:00-11:30"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(update::check_rfc3339(good));
  }
  struct Case {
    const char* text;
    const char* error;
  };
  // Each error text must match exactly. For example, 2023 is not a leap year, so February 29 fails
  // as the day, not the month.
  const std::vector<Case> bad{
      {"2023-02-29T10:00:00Z", "the day could not be read"},
      {"2025-13-01T10:00:00Z", "the month could not be read"},
      {"2025-01-01 10:00:00Z", "the separator between date and time is missing"},
      {"2025-01-01T24:00:00Z", "the hour could not be read"},
      {"2025-01-01T10:00:00", "the offset from UTC is missing"},
      {"2025-01-01T10:00:00.Z", "the fraction of a second could not be read"},
      {"2025-01-01T10:00:00+0200", "the offset from UTC could not be read"},
      {"2025-01-01T10:00:00Z trailing", "unexpected text after the offset from UTC"},
      {"1 mars 2025", "the year could not be read"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.text);
    const auto checked = update::check_rfc3339(c.text);
    // error() is read only after the check is known to have failed.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), c.error);
  }
}

}  // namespace
