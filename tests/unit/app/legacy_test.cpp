// Where the first server comes from when the settings hold none.
#include "app/legacy.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"

namespace {

using app_test::FakeEnv;
using test_temp::TempDir;

// The three sources, each absent when nullopt: the settings JSON, server-url.txt and ZEVA_APP_URL.
// Then the servers and active URL startup_settings must return.
struct MigrationCase {
  std::string name;
  std::optional<std::string> settings_file;
  std::optional<std::string> legacy_file;
  std::optional<std::string> env;
  std::vector<settings::ServerProfile> servers;
  std::string active;
};

class Migration : public testing::TestWithParam<MigrationCase> {};

TEST_P(Migration, FollowsThePrecedence) {
  const MigrationCase& c = GetParam();
  TempDir dir;
  if (c.settings_file) app_test::write_file(dir.path() / "desktop-settings.json", *c.settings_file);
  if (c.legacy_file) app_test::write_file(dir.path() / "server-url.txt", *c.legacy_file);
  FakeEnv env;
  if (c.env) env.values["ZEVA_APP_URL"] = *c.env;
  // Snapshot taken before the call, to prove that startup_settings creates or changes no file.
  const auto before = app_test::snapshot_dir(dir.path());

  const settings::Settings result = app::startup_settings(dir.path(), env.lookup());

  EXPECT_EQ(result.servers, c.servers);
  EXPECT_EQ(result.active, c.active);
  // Every case expects version 1, even when no settings file existed.
  EXPECT_EQ(result.version, 1u);
  // Start-up writes nothing: a migrated server reaches the file with the next save.
  EXPECT_EQ(app_test::snapshot_dir(dir.path()), before);
}

const std::string kSaved =
    R"({"version": 1, "active": "https://saved.example/",
        "servers": [{"url": "https://saved.example/", "label": "Saved"}]})";

// Precedence runs saved servers, then a readable legacy file, then the environment. FileAdopted
// shows the normalisation: whitespace trimmed, host lower-cased, path dropped, port kept, label
// host:port. A readable file decides even when empty or refused, but a non-UTF-8 file counts as
// unreadable. An unparsable settings file, or one whose profiles are all dropped, falls through to
// the legacy sources, and an unknown active URL is repaired to the first profile.
INSTANTIATE_TEST_SUITE_P(
    Sources, Migration,
    testing::Values(
        MigrationCase{"SettingsServersWin",
                      kSaved,
                      "file.example",
                      "env.example",
                      {app_test::profile("https://saved.example/", "Saved")},
                      "https://saved.example/"},
        MigrationCase{"FileAdopted",
                      std::nullopt,
                      "  https://File.Example:8443/app/\n",
                      "env.example",
                      {app_test::profile("https://file.example:8443/", "file.example:8443")},
                      "https://file.example:8443/"},
        // A readable file decides, even when its address is refused.
        MigrationCase{"BadFileDoesNotFallBackToEnv",
                      std::nullopt,
                      "http://file.example/",
                      "env.example",
                      {},
                      ""},
        MigrationCase{"EmptyFileDoesNotFallBackToEnv", std::nullopt, "", "env.example", {}, ""},
        MigrationCase{"FileNotUtf8CountsAsUnreadable",
                      std::nullopt,
                      "file\xff.example",
                      "https://env.example/",
                      {app_test::profile("https://env.example/", "env.example")},
                      "https://env.example/"},
        MigrationCase{"EnvWithoutSchemeCompleted",
                      std::nullopt,
                      std::nullopt,
                      " notes.example.org ",
                      {app_test::profile("https://notes.example.org/", "notes.example.org")},
                      "https://notes.example.org/"},
        MigrationCase{"EnvNotUtf8Ignored", std::nullopt, std::nullopt, "env\xc3.example", {}, ""},
        MigrationCase{"EnvRefused", std::nullopt, std::nullopt, "ftp://env.example/", {}, ""},
        MigrationCase{"Nothing", std::nullopt, std::nullopt, std::nullopt, {}, ""},
        MigrationCase{"UnparsableSettingsFileIsLeftAndLegacyRead",
                      "{not json",
                      "file.example",
                      std::nullopt,
                      {app_test::profile("https://file.example/", "file.example")},
                      "https://file.example/"},
        MigrationCase{"NonCanonicalProfilesDroppedThenLegacyRead",
                      R"({"active": "https://a.example", "servers": [
                          {"url": "https://a.example"}, {"url": "http://b.example/"}]})",
                      std::nullopt,
                      "env.example",
                      {app_test::profile("https://env.example/", "env.example")},
                      "https://env.example/"},
        MigrationCase{"ActiveRepairedToFirstProfile",
                      R"({"active": "https://gone.example/", "servers": [
                          {"url": "https://a.example/", "label": "A"},
                          {"url": "https://b.example/", "label": "B"}]})",
                      "file.example",
                      std::nullopt,
                      {app_test::profile("https://a.example/", "A"),
                       app_test::profile("https://b.example/", "B")},
                      "https://a.example/"}),
    [](const auto& info) { return info.param.name; });

// Each case makes server-url.txt something other than a regular file; migrate_legacy, called
// directly, must still return the environment's profile.
TEST(Migration, UnreadableFileFallsBackToEnv) {
  // What cannot be read as text is judged at once, never waited on.
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"a folder", [](const auto& file) { std::filesystem::create_directory(file); }},
      {"a pipe nobody writes to",
       [](const auto& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"a link to a device without end",
       [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    make(dir.path() / "server-url.txt");
    // Outer braces for FakeEnv, then the map, then its single pair.
    FakeEnv env{{{"ZEVA_APP_URL", "env.example"}}};

    const auto profile = app::migrate_legacy(dir.path(), env.lookup());

    ASSERT_TRUE(profile);
    EXPECT_EQ(*profile, app_test::profile("https://env.example/", "env.example"));
  }
}

// Since start-up writes nothing, the legacy file is read again on every start and must give equal
// settings each time.
TEST(Migration, RunsAgainWithTheSameResultAfterARestart) {
  TempDir dir;
  app_test::write_file(dir.path() / "server-url.txt", "notes.example.org");
  FakeEnv env;

  const auto first = app::startup_settings(dir.path(), env.lookup());
  const auto second = app::startup_settings(dir.path(), env.lookup());

  EXPECT_EQ(first, second);
  EXPECT_EQ(first.servers.size(), 1u);
}

}  // namespace
