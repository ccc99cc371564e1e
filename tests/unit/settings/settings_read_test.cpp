/*
 * Checks settings::load_settings on text written to desktop-settings.json in a temporary
 * directory. Accepted files show the reading rules: unknown keys are ignored, window sizes and
 * zoom are clamped, non-canonical server entries are dropped, and version reads 0 when the key is
 * absent. Refused files show that any syntax error, duplicate key, null, wrong type or
 * out-of-range integer discards the whole file and gives Settings{}. The last tests vary what sits
 * at the file's path and require loading to finish in time and leave the file untouched.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "files.h"
#include "settings/settings.h"
#include "settings/small_file.h"
#include "temp_dir.h"

namespace {

using settings::ServerProfile;
using settings::Settings;
using test_temp::TempDir;
using test_temp::write_file;

// The fallback load_settings gives whenever the file is missing, unreadable or rejected; unlike
// empty_file it keeps the default version.
Settings defaults() {
  return Settings{};
}

// What a file holding only "{}" gives: defaults, but version 0 (no version
// key means an old file).
Settings empty_file() {
  Settings s;
  s.version = 0;
  return s;
}

// Field order is url, label, last_ok, latency, opened; the defaults equal what an entry holding
// only "url" reads as.
ServerProfile profile(std::string url, std::string label = "", uint64_t last_ok = 0,
                      uint64_t latency = 0, uint64_t opened = 0) {
  return ServerProfile{std::move(url), std::move(label), last_ok, latency, opened};
}

struct ReadCase {
  const char* name;
  std::string content;
  Settings expected;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
  return out << c.name;
}

class LoadSettings : public testing::TestWithParam<ReadCase> {};

// Fields are compared one at a time rather than with Settings' ==, so a failure names the field.
// Profiles are compared per index only after the sizes match.
TEST_P(LoadSettings, ReadsTheFileByTheRules) {
  TempDir dir;
  write_file(dir.path() / "desktop-settings.json", GetParam().content);
  const Settings loaded = settings::load_settings(dir.path());
  const Settings& expected = GetParam().expected;
  EXPECT_EQ(loaded.version, expected.version);
  EXPECT_EQ(loaded.active, expected.active);
  EXPECT_EQ(loaded.auto_open, expected.auto_open);
  ASSERT_EQ(loaded.servers.size(), expected.servers.size());
  for (size_t i = 0; i < loaded.servers.size(); ++i)
    EXPECT_EQ(loaded.servers[i], expected.servers[i]) << "profile " << i;
  EXPECT_EQ(loaded.window, expected.window);
}

// The second profile has no latency or opened key and reads 0 for both. Its last_ok is the largest
// uint64_t value, which must come back exact.
Settings full() {
  Settings s;
  s.version = 1;
  s.active = "https://b.example/";
  s.auto_open = false;
  s.servers = {profile("https://a.example:8443/", "Mairie d’Évry", 1700000000, 85, 1700000100),
               profile("https://b.example/", "B", 18446744073709551615u, 0, 0)};
  // Aggregate order is width, height, maximized, zoom.
  s.window = {1000.5, 700.0, true, 1.25};
  return s;
}

// Parameter order differs from the aggregate's: zoom comes third here but is stored last.
Settings with_window(double width, double height, double zoom, bool maximized = false) {
  Settings s = empty_file();
  s.window = {width, height, maximized, zoom};
  return s;
}

Settings with_servers(std::vector<ServerProfile> servers) {
  Settings s = empty_file();
  s.servers = std::move(servers);
  return s;
}

// Built by the same loop as fifteen_profiles_file, so the URL of entry i matches profile i. All
// fifteen are expected back, so no cap at or below fifteen applies.
Settings fifteen_profiles() {
  Settings s = empty_file();
  for (int i = 1; i <= 15; ++i)
    s.servers.push_back(profile("https://s" + std::to_string(i) + ".example/"));
  return s;
}

std::string fifteen_profiles_file() {
  std::string text = R"({"servers": [)";
  for (int i = 1; i <= 15; ++i)
    text += (i > 1 ? "," : "") + std::string(R"({"url": "https://s)") + std::to_string(i) +
            R"(.example/"})";
  return text + "]}";
}

// Clamping traced from the rows: width 9000 becomes 7680 and 100 becomes 860; height 5000 becomes
// 4320 and -5 becomes 640; zoom 3 becomes 2.0 and 0.1 becomes 0.5. Numbers beyond a double's range
// are clamped rather than refused: 1e400 gives 7680 and 1e-400 gives zoom 0.5. Among profiles,
// only URLs that pass is_canonical survive, and a repeated canonical URL is kept both times.
INSTANTIATE_TEST_SUITE_P(
    Accepted, LoadSettings,
    testing::Values(
        ReadCase{"EmptyObject", "{}", empty_file()},
        ReadCase{"FullRecordInAnyKeyOrderAndWhitespace", R"(
{ "window" : { "zoom":1.25,"maximized":true, "height":700, "width":1000.5 },
  "servers":[ {"last_opened":1700000100,"label":"Mairie d’Évry","url":"https://a.example:8443/",
               "last_latency_ms":85,"last_ok":1700000000},
              {"url":"https://b.example/","last_ok":18446744073709551615,"label":"B"} ],
  "auto_open":false, "active":"https://b.example/", "version":1 }
	)",
                 full()},
        ReadCase{"UnknownKeysAtEveryLevel", R"({"version": 1, "theme": null, "extra": {"a": [1]},
          "servers": [{"url": "https://a.example/", "pinned": null, "x": {"y": 1}}],
          "window": {"width": 900, "height": 700, "dpi": null}})",
                 [] {
                   // The file says version 1 while s keeps the default version, so this row relies
                   // on Settings{} defaulting to version 1.
                   Settings s;
                   s.servers = {profile("https://a.example/")};
                   // maximized and zoom are absent from the file and read as false and 1.0.
                   s.window = {900.0, 700.0, false, 1.0};
                   return s;
                 }()},
        ReadCase{"EscapedStrings", R"({"active": "\u00c9vry \"A\\B\" \u0001\t"})",
                 [] {
                   Settings s = empty_file();
                   s.active = "Évry \"A\\B\" \x01\t";
                   return s;
                 }()},
        ReadCase{"LargestVersion", R"({"version": 4294967295})",
                 [] {
                   Settings s = empty_file();
                   // The largest value a 32-bit unsigned version can hold; one more is refused in
                   // the other table.
                   s.version = 4294967295u;
                   return s;
                 }()},
        ReadCase{"AnyNumberForTheFloats", R"({"window": {"width": 1e3, "height": 9E2, "zoom": 1}})",
                 with_window(1000.0, 900.0, 1.0)},
        ReadCase{"WindowClampedHigh", R"({"window": {"width": 9000, "height": 5000, "zoom": 3}})",
                 with_window(7680.0, 4320.0, 2.0)},
        ReadCase{"WindowClampedLow", R"({"window": {"width": 100, "height": -5, "zoom": 0.1}})",
                 with_window(860.0, 640.0, 0.5)},
        ReadCase{"FloatsBeyondADoubleClamped",
                 R"({"window": {"width": 1e400, "height": -17.5E+999, "zoom": 0.01e312}})",
                 with_window(7680.0, 640.0, 2.0)},
        ReadCase{"HugeNumbersWhereTheyAreIgnored",
                 R"({"extra": [1e999, -2e400, )" + std::string(400, '9') +
                     R"(], "window": {"width": 900, "height": 700, "zoom": 1e-400}})",
                 with_window(900.0, 700.0, 0.5)},
        ReadCase{"HugeNumberInsideAString", R"({"active": "1e400 \" 1e400"})",
                 [] {
                   Settings s = empty_file();
                   s.active = "1e400 \" 1e400";
                   return s;
                 }()},
        ReadCase{"WindowBoundsKept", R"({"window": {"width": 860, "height": 4320, "zoom": 0.5}})",
                 with_window(860.0, 4320.0, 0.5)},
        ReadCase{"NonCanonicalProfilesDropped", R"({"servers": [
            {"url": "https://a.example"}, {"url": "https://keep1.example/"},
            {"url": "HTTPS://B.example/"}, {"url": "https://c.example:443/"},
            {"url": "https://keep1.example/"}, {"url": "https://d.example/app/"},
            {"url": " https://e.example/"}, {"url": "http://f.example/"},
            {"url": ""}, {"url": "https://keep2.example:8443/"}]})",
                 with_servers({profile("https://keep1.example/"), profile("https://keep1.example/"),
                               profile("https://keep2.example:8443/")})},
        ReadCase{"FifteenProfiles", fifteen_profiles_file(), fifteen_profiles()},
        ReadCase{"TrailingWhitespace", "{} \n\t\r\n ", empty_file()}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refused, LoadSettings,
    testing::Values(
        ReadCase{"EmptyFile", "", defaults()}, ReadCase{"NotJson", "version = 1", defaults()},
        ReadCase{"Comment", "{} // note", defaults()}, ReadCase{"TopLevelArray", "[]", defaults()},
        ReadCase{"TopLevelNull", "null", defaults()},
        ReadCase{"TrailingText", R"({"version": 1} x)", defaults()},
        ReadCase{"TwoDocuments", "{}{}", defaults()},
        ReadCase{"DuplicateTopKey", R"({"active": "", "active": ""})", defaults()},
        ReadCase{"DuplicateKeyOnceEscaped", R"({"active": "", "\u0061ctive": ""})", defaults()},
        ReadCase{"DuplicateProfileKey",
                 R"({"servers": [{"url": "https://a.example/", "url": "https://a.example/"}]})",
                 defaults()},
        ReadCase{"DuplicateWindowKey",
                 R"({"window": {"width": 900, "height": 700, "zoom": 1, "zoom": 1}})", defaults()},
        ReadCase{"DuplicateInsideUnknownObject", R"({"extra": {"a": 1, "a": 2}})", defaults()},
        ReadCase{"NullActive", R"({"active": null})", defaults()},
        ReadCase{"NullVersion", R"({"version": null})", defaults()},
        ReadCase{"NullServers", R"({"servers": null})", defaults()},
        ReadCase{"NullWindow", R"({"window": null})", defaults()},
        ReadCase{"NullLabel", R"({"servers": [{"url": "https://a.example/", "label": null}]})",
                 defaults()},
        ReadCase{"NullZoom", R"({"window": {"width": 900, "height": 700, "zoom": null}})",
                 defaults()},
        ReadCase{"NegativeVersion", R"({"version": -1})", defaults()},
        ReadCase{"FractionalVersion", R"({"version": 1.0})", defaults()},
        ReadCase{"ExponentVersion", R"({"version": 1e0})", defaults()},
        ReadCase{"VersionAboveU32", R"({"version": 4294967296})", defaults()},
        ReadCase{"NegativeLastOk", R"({"servers": [{"url": "https://a.example/", "last_ok": -1}]})",
                 defaults()},
        ReadCase{"MinusZeroLastOk",
                 R"({"servers": [{"url": "https://a.example/", "last_ok": -0}]})", defaults()},
        ReadCase{"FractionalLatency",
                 R"({"servers": [{"url": "https://a.example/", "last_latency_ms": 1.5}]})",
                 defaults()},
        ReadCase{
            "LastOpenedAboveU64",
            R"({"servers": [{"url": "https://a.example/", "last_opened": 18446744073709551616}]})",
            defaults()},
        ReadCase{"StringTime",
                 R"({"servers": [{"url": "https://a.example/", "last_opened": "5"}]})", defaults()},
        ReadCase{"NumberActive", R"({"active": 5})", defaults()},
        ReadCase{"StringAutoOpen", R"({"auto_open": "true"})", defaults()},
        ReadCase{"NumberAutoOpen", R"({"auto_open": 1})", defaults()},
        ReadCase{"ServersObject", R"({"servers": {}})", defaults()},
        ReadCase{"ProfileNotObject", R"({"servers": ["https://a.example/"]})", defaults()},
        ReadCase{"ProfileWithoutUrl", R"({"servers": [{"label": "A"}]})", defaults()},
        ReadCase{"NumberUrl", R"({"servers": [{"url": 5}]})", defaults()},
        ReadCase{"WindowArray", R"({"window": [900, 700]})", defaults()},
        ReadCase{"WindowWithoutHeight", R"({"window": {"width": 900}})", defaults()},
        ReadCase{"WindowWithoutWidth", R"({"window": {"height": 700, "zoom": 1}})", defaults()},
        ReadCase{"StringWidth", R"({"window": {"width": "900", "height": 700}})", defaults()},
        ReadCase{"BooleanMaximizedAsNumber",
                 R"({"window": {"width": 900, "height": 700, "maximized": 0}})", defaults()},
        ReadCase{"HugeNumberAsVersion", R"({"version": 1e400})", defaults()},
        ReadCase{"HugeNumberGluedToText", R"({"window": {"width": 1e400x, "height": 700}})",
                 defaults()},
        ReadCase{"InvalidUtf8InString", "{\"active\": \"\xC3\x28\"}", defaults()},
        ReadCase{"Utf16Surrogate", R"({"active": "\ud800"})", defaults()},
        ReadCase{"InvalidUtf8OutsideString", "{\xFF}", defaults()}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory without the file and a directory that does not exist both give defaults.
TEST(LoadSettingsFile, MissingFileGivesTheDefaults) {
  TempDir dir;
  EXPECT_EQ(settings::load_settings(dir.path()), defaults());
  EXPECT_EQ(settings::load_settings(dir.path() / "not-created"), defaults());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "desktop-settings.json"))
      << "loading never creates the file";
}

// A directory at the file's path cannot be read as a file, and loading falls back to defaults.
TEST(LoadSettingsFile, UnreadableFileGivesTheDefaults) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "desktop-settings.json");
  EXPECT_EQ(settings::load_settings(dir.path()), defaults());
}

// load_settings only reads: a rejected file keeps its exact bytes afterwards.
TEST(LoadSettingsFile, InvalidFileIsLeftInPlace) {
  TempDir dir;
  write_file(dir.path() / "desktop-settings.json", R"({"active": null})");
  settings::load_settings(dir.path());
  EXPECT_EQ(test_temp::read_file(dir.path() / "desktop-settings.json"), R"({"active": null})");
}

// Whatever sits at the file's name is judged at once: the start never waits
// on it nor reads it without end, and a link to a real file still counts.
TEST(LoadSettingsFile, OnlyASmallRegularFileIsRead) {
  // The padding added below is trailing whitespace, which the reader allows, so in the two size
  // cases only the total size decides the result.
  const std::string valid = R"({"active": "https://a.example/", "auto_open": false,
                                "servers": [{"url": "https://a.example/"}]})";
  Settings from_valid;
  from_valid.active = "https://a.example/";
  from_valid.auto_open = false;
  from_valid.servers = {profile("https://a.example/")};
  // The text has no version key, so version reads 0.
  from_valid.version = 0;

  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& dir)> make;
    Settings expected;
  };
  const Case cases[] = {
      {"a pipe nobody writes to",
       [](const auto& file, const auto&) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, defaults()},
      {"a link to a device without end",
       [](const auto& file, const auto&) { std::filesystem::create_symlink("/dev/zero", file); },
       defaults()},
      {"a link to a device that never answers",
       [](const auto& file, const auto& dir) {
         // The link's target is a FIFO with no writer; opening it for reading would block, yet the
         // case expects defaults within the time limit.
         ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
         std::filesystem::create_symlink(dir / "pipe", file);
       },
       defaults()},
      {"a valid file grown past any settings file",
       [&](const auto& file, const auto&) {
         // valid plus kMaxSettingsBytes spaces is always longer than the limit, whatever valid's
         // length.
         write_file(file, valid + std::string(settings::kMaxSettingsBytes, ' '));
       },
       defaults()},
      {"a valid file at the largest size",
       [&](const auto& file, const auto&) {
         // Exactly kMaxSettingsBytes bytes in all are still read, so the limit is inclusive.
         write_file(file, valid + std::string(settings::kMaxSettingsBytes - valid.size(), ' '));
       },
       from_valid},
      {"a link to a valid file",
       [&](const auto& file, const auto& dir) {
         // A symlink to a regular file is followed and read like the file itself.
         write_file(dir / "kept.json", valid);
         std::filesystem::create_symlink(dir / "kept.json", file);
       },
       from_valid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path() / "desktop-settings.json", dir.path());
    // Loading runs on its own thread, so a blocking open or an endless read shows up as a timeout
    // failure rather than a hang. On a timeout, the future's destructor still waits for the thread
    // to end.
    auto loading =
        std::async(std::launch::async, [&] { return settings::load_settings(dir.path()); });
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the start would wait forever";
    EXPECT_EQ(loading.get(), c.expected);
  }
}

}  // namespace
