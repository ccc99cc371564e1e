/*
 * Checks settings::config_dir_from_env, which picks the settings directory from an injected getenv
 * and an injected account-home lookup. An absolute XDG_CONFIG_HOME wins; otherwise an absolute
 * HOME followed by .config is used; otherwise the account home followed by .config. The
 * application's folder name is appended in each case. When no absolute home is found, the fixed
 * error message is returned.
 */
#include "settings/config_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct ConfigDirCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::optional<std::string> account_home;
  std::string expected;  // empty: no directory
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const ConfigDirCase& c) {
  return out << c.name;
}

class ConfigDir : public testing::TestWithParam<ConfigDirCase> {};

TEST_P(ConfigDir, FollowsTheXdgRules) {
  const ConfigDirCase& c = GetParam();
  // Stands in for getenv: nullptr for an absent name, like the C library, otherwise a pointer into
  // the case's map, which stays valid while the case lives.
  const auto getenv = [&](const char* name) -> const char* {
    const auto found = c.environment.find(name);
    return found == c.environment.end() ? nullptr : found->second.c_str();
  };
  // The second callable supplies the account's home, the last fallback after the environment.
  const auto result = settings::config_dir_from_env(getenv, [&] { return c.account_home; });
  if (c.expected.empty()) {
    ASSERT_FALSE(result) << *result;
    EXPECT_EQ(result.error(), "Répertoire personnel introuvable.");
  } else {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->string(), c.expected);
  }
}

// Relative or empty values count as absent. "conf" for XDG_CONFIG_HOME falls back to HOME; HOME
// "u" falls back to the account home "/pw"; a relative account home "pw" gives no directory at
// all.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDir,
    testing::Values(
        ConfigDirCase{"XdgConfigHome",
                      {{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}},
                      "/pw",
                      "/x/conf/org.zeva.notara.desktop"},
        ConfigDirCase{"RelativeXdgIgnored",
                      {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}},
                      "/pw",
                      "/home/u/.config/org.zeva.notara.desktop"},
        ConfigDirCase{"EmptyXdgIgnored",
                      {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
                      "/pw",
                      "/home/u/.config/org.zeva.notara.desktop"},
        ConfigDirCase{
            "Home", {{"HOME", "/home/u"}}, "/pw", "/home/u/.config/org.zeva.notara.desktop"},
        ConfigDirCase{"AccountHomeWithoutHome", {}, "/pw", "/pw/.config/org.zeva.notara.desktop"},
        ConfigDirCase{"AccountHomeWithRelativeHome",
                      {{"HOME", "u"}},
                      "/pw",
                      "/pw/.config/org.zeva.notara.desktop"},
        ConfigDirCase{"NoHomeAnywhere", {{"HOME", ""}}, std::nullopt, ""},
        ConfigDirCase{"RelativeAccountHome", {}, "pw", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The overload without arguments reads the real process environment. Only absoluteness and the
// last component are checked, because the home differs from one machine to another.
TEST(ConfigDir, ProcessEnvironmentGivesAnAbsoluteDirectory) {
  const auto dir = settings::config_dir_from_env();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_TRUE(dir->is_absolute());
  EXPECT_EQ(dir->filename(), "org.zeva.notara.desktop");
}

}  // namespace
