/*
 * Tests for writing the settings file. serialize_settings must produce one exact, indented JSON
 * text or fail with kNotSerializable. save_settings must put that text in desktop-settings.json
 * inside a config folder that it creates, or narrows, to the user. Each test runs save_settings
 * against real folders under a TempDir and checks the bytes, modes and leftover names, often
 * reading the result back with load_settings. KeptCopies covers an existing file the loader could
 * not use, whose bytes are set aside as .invalid copies; FailedWrite provokes each failure of the
 * temporary file or the rename and checks that the previous file keeps its bytes. Tests that need
 * another user or a file size limit run their save in a forked child.
 */
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "files.h"
#include "settings/settings.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using settings::ServerProfile;
using settings::Settings;
using test_temp::read_file;
using test_temp::TempDir;
using test_temp::write_file;

// Expected error texts, compared byte for byte with a failed call's error: one for the config
// folder, one for serialization, one for the write itself.
constexpr const char* kNoConfigDir = "Répertoire de configuration indisponible.";
constexpr const char* kNotSerializable = "Réglages non sérialisables.";
constexpr const char* kNotWritten = "Configuration non enregistrable.";

// A record with non-ASCII, quote, backslash and control characters in its labels, the largest
// uint64_t timestamp, and fifteen servers in all; kFullRecordText is its expected serialization.
Settings full_record() {
  Settings s;
  s.active = "https://mairie-evry.example/";
  s.auto_open = false;
  s.servers = {
      {"https://mairie-evry.example/", "Mairie d’Évry — « Conseil »", 1717171717, 142, 1717171800},
      {"https://xn--bcher-kva.example:8443/", "Quote \" back\\slash /slash", 0, 0, 0},
      {"https://[::1]/", "ctl \x01\x1f\b\f\n\r\t end", 18446744073709551615u, 1, 2},
  };
  // Adds s04 to s15 with a two-digit number: i = 4 gives "04", i = 12 gives "12". last_ok takes i,
  // so each generated entry differs.
  for (int i = 4; i <= 15; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    s.servers.push_back({"https://s" + n + ".example/", "Serveur " + n, uint64_t(i), 0, 0});
  }
  // The fields are width, height, maximized and zoom, in the order the window object shows them in
  // the expected text; 920.5 and 1.1 check that fractions are kept.
  s.window = {1440.0, 920.5, true, 1.1};
  return s;
}

constexpr std::string_view kFullRecordText = R"json({
  "version": 1,
  "active": "https://mairie-evry.example/",
  "auto_open": false,
  "servers": [
    {
      "url": "https://mairie-evry.example/",
      "label": "Mairie d’Évry — « Conseil »",
      "last_ok": 1717171717,
      "last_latency_ms": 142,
      "last_opened": 1717171800
    },
    {
      "url": "https://xn--bcher-kva.example:8443/",
      "label": "Quote \" back\\slash /slash",
      "last_ok": 0,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://[::1]/",
      "label": "ctl \u0001\u001f\b\f\n\r\t end",
      "last_ok": 18446744073709551615,
      "last_latency_ms": 1,
      "last_opened": 2
    },
    {
      "url": "https://s04.example/",
      "label": "Serveur 04",
      "last_ok": 4,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s05.example/",
      "label": "Serveur 05",
      "last_ok": 5,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s06.example/",
      "label": "Serveur 06",
      "last_ok": 6,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s07.example/",
      "label": "Serveur 07",
      "last_ok": 7,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s08.example/",
      "label": "Serveur 08",
      "last_ok": 8,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s09.example/",
      "label": "Serveur 09",
      "last_ok": 9,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s10.example/",
      "label": "Serveur 10",
      "last_ok": 10,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s11.example/",
      "label": "Serveur 11",
      "last_ok": 11,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s12.example/",
      "label": "Serveur 12",
      "last_ok": 12,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s13.example/",
      "label": "Serveur 13",
      "last_ok": 13,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s14.example/",
      "label": "Serveur 14",
      "last_ok": 14,
      "last_latency_ms": 0,
      "last_opened": 0
    },
    {
      "url": "https://s15.example/",
      "label": "Serveur 15",
      "last_ok": 15,
      "last_latency_ms": 0,
      "last_opened": 0
    }
  ],
  "window": {
    "width": 1440.0,
    "height": 920.5,
    "maximized": true,
    "zoom": 1.1
  }
})json";

// Compares the whole text, so any change in spacing, key order or escaping fails here.
TEST(SerializeSettings, WritesTheExactFileText) {
  const auto text = settings::serialize_settings(full_record());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, kFullRecordText);
}

// Defaults give an empty active URL, auto_open true and an empty servers array written as [] on
// one line; the window reads 1440.0, 920.0, false, 1.0.
TEST(SerializeSettings, WritesDefaultsWithAnEmptyArray) {
  const auto text = settings::serialize_settings(Settings{});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, R"({
  "version": 1,
  "active": "",
  "auto_open": true,
  "servers": [],
  "window": {
    "width": 1440.0,
    "height": 920.0,
    "maximized": false,
    "zoom": 1.0
  }
})");
}

// One zoom value and the exact text expected for it; operator<< prints that text, so a failing
// case is named by it in the output.
struct FloatCase {
  double value;
  std::string text;
};

std::ostream& operator<<(std::ostream& out, const FloatCase& c) {
  return out << c.text;
}

class FloatText : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, IsShortestRoundTripWithAFractionalPart) {
  Settings s;
  s.window.zoom = GetParam().value;
  const auto text = settings::serialize_settings(s);
  ASSERT_TRUE(text) << text.error();
  // Zoom is the last field in the file, so the match must be followed at once by the closing
  // braces; any extra digits would make the search fail.
  EXPECT_NE(text->find("\"zoom\": " + GetParam().text + "\n  }\n}"), std::string::npos) << *text;
  // Also proves the expected text itself parses back to the very same double.
  EXPECT_EQ(std::strtod(GetParam().text.c_str(), nullptr), GetParam().value);
}

// Whole numbers gain .0, inexact sums such as 0.1 + 0.2 keep all their shortest digits, -0.0 keeps
// its sign, and 1e21 and the smallest subnormal 5e-324 take exponent form.
INSTANTIATE_TEST_SUITE_P(Table, FloatText,
                         testing::Values(FloatCase{1.0, "1.0"}, FloatCase{1440.0, "1440.0"},
                                         FloatCase{1.1, "1.1"}, FloatCase{0.5, "0.5"},
                                         FloatCase{1.0 / 3.0, "0.3333333333333333"},
                                         FloatCase{0.1 + 0.2, "0.30000000000000004"},
                                         FloatCase{1.2000000000000002, "1.2000000000000002"},
                                         FloatCase{-0.0, "-0.0"}, FloatCase{1e21, "1e+21"},
                                         FloatCase{5e-324, "5e-324"}));

// Infinity and NaN have no JSON spelling, and the lone byte 0xE9 is not valid UTF-8; each of the
// three records must fail with kNotSerializable.
TEST(SerializeSettings, RefusesWhatCouldNotBeReadBack) {
  Settings infinite;
  infinite.window.width = std::numeric_limits<double>::infinity();
  Settings not_a_number;
  not_a_number.window.zoom = std::nan("");
  Settings bad_text;
  bad_text.servers = {{"https://a.example/", "caf\xE9", 0, 0, 0}};  // Latin-1, not UTF-8
  for (const Settings& s : {infinite, not_a_number, bad_text}) {
    const auto text = settings::serialize_settings(s);
    ASSERT_FALSE(text) << *text;
    EXPECT_EQ(text.error(), kNotSerializable);
  }
}

// The config path lies under a folder that does not exist yet, so the save has to create both
// levels.
TEST(SaveSettings, WritesTheFileAndItLoadsBackUnchanged) {
  TempDir dir;
  const fs::path config = dir.path() / "deep" / "org.zeva.notara.desktop";
  ASSERT_TRUE(settings::save_settings(config, full_record()));

  EXPECT_EQ(read_file(config / "desktop-settings.json"), kFullRecordText);
  // No temporary file is left beside the written one.
  EXPECT_FALSE(fs::exists(config / "desktop-settings.json.tmp"));
  // Reading back gives an equal record, so writing and parsing agree on every field of
  // full_record.
  EXPECT_EQ(settings::load_settings(config), full_record());
}

// Permission bits of the path itself; lstat reports a link's own mode, not its target's. A failed
// lstat gives 0, which matches none of the modes the tests expect.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(SaveSettings, KeepsTheFolderAndTheFileToTheUserWhateverTheMask) {
  TempDir dir;
  // Masks run from the usual 022 to 0277, which would strip the owner's write bit; 0600 and 0700
  // are expected under each of them, so the modes cannot come from the mask alone.
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const fs::path missing_parent = dir.path() / std::to_string(mask);
    const fs::path config = missing_parent / "org.zeva.notara.desktop";
    // The mask applies to the whole process; it is restored before any assertion, so a failing
    // ASSERT cannot leave it changed for later tests.
    const mode_t previous = umask(mask);
    const auto saved = settings::save_settings(config, Settings{});
    umask(previous);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(mode_of(config / "desktop-settings.json"), 0600);
    EXPECT_EQ(mode_of(config), 0700);
    // The created parent is narrowed as well, not only the config folder.
    EXPECT_EQ(mode_of(missing_parent), 0700);
  }
}

// An existing folder with mode 0777 is narrowed to 0700 rather than refused.
TEST(SaveSettings, NarrowsAFolderOthersMayEnter) {
  TempDir dir;
  const fs::path config = dir.path() / "org.zeva.notara.desktop";
  fs::create_directory(config);
  ASSERT_EQ(chmod(config.c_str(), 0777), 0);
  ASSERT_TRUE(settings::save_settings(config, Settings{}));
  EXPECT_EQ(mode_of(config), 0700);
}

TEST(SaveSettings, RefusesAFolderOfAnotherAccount) {
  TempDir dir;
  // Root owns everything it makes: the folder is given away. Anyone else
  // finds the root folder of the system another account's.
  fs::path foreign = "/";
  if (geteuid() == 0) {
    foreign = dir.path() / "given-away";
    fs::create_directory(foreign);
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(foreign.c_str(), kNobody, kNobody), 0);
    // With 0777 the permission bits alone would allow writing, so the refusal has to come from the
    // folder's owner.
    ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
  }
  const auto saved = settings::save_settings(foreign, Settings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kNoConfigDir);
  // The refused folder must hold neither the settings file nor a temporary file.
  EXPECT_FALSE(fs::exists(foreign / "desktop-settings.json"));
  EXPECT_FALSE(fs::exists(foreign / "desktop-settings.json.tmp"));
}

// A link planted under the temporary file's name, to a file or to nothing:
// the save replaces the link and never writes through it.
TEST(SaveSettings, NeverFollowsALinkPlantedAsTheTemporaryFile) {
  TempDir dir;
  const fs::path config = dir.path() / "config";
  const fs::path victim = dir.path() / "victim";
  const fs::path nowhere = dir.path() / "created-through-the-link";
  // Two targets: an existing file that must keep its bytes, and a path that must not be created
  // through a dangling link.
  for (const fs::path& target : {victim, nowhere}) {
    SCOPED_TRACE(target.filename().string());
    // Rewritten each round, so victim holds "intact" whichever target is linked.
    write_file(victim, "intact");
    // Creates the folder so the link can be planted inside it; this save leaves no .tmp, so
    // create_symlink does not collide.
    ASSERT_TRUE(settings::save_settings(config, Settings{}));
    fs::create_symlink(target, config / "desktop-settings.json.tmp");

    ASSERT_TRUE(settings::save_settings(config, full_record()));
    EXPECT_EQ(read_file(victim), "intact");
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_FALSE(fs::is_symlink(config / "desktop-settings.json.tmp"));
    EXPECT_EQ(read_file(config / "desktop-settings.json"), kFullRecordText);
    EXPECT_EQ(mode_of(config / "desktop-settings.json"), 0600);
  }
}

// A regular file stands where a parent folder is needed, so the config folder cannot be created
// and the error is kNoConfigDir rather than kNotWritten.
TEST(SaveSettings, ConfigDirectoryThatCannotBeCreated) {
  TempDir dir;
  write_file(dir.path() / "plain-file", "x");
  const auto saved = settings::save_settings(dir.path() / "plain-file" / "config", Settings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kNoConfigDir);
}

TEST(SaveSettings, RecordThatCannotBeSerializedLeavesTheFile) {
  TempDir dir;
  ASSERT_TRUE(settings::save_settings(dir.path(), Settings{}));
  const std::string before = read_file(dir.path() / "desktop-settings.json");
  Settings broken;
  broken.window.height = std::numeric_limits<double>::quiet_NaN();
  const auto saved = settings::save_settings(dir.path(), broken);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kNotSerializable);
  // The NaN height fails at serialization, and the file from the first save keeps its exact bytes.
  EXPECT_EQ(read_file(dir.path() / "desktop-settings.json"), before);
}

// A file that exists but that the loader could not use still holds the
// user's servers: the first write keeps its bytes beside the new file.
class KeptCopies : public testing::Test {
 protected:
  // Path of the settings file; copy(".1") names desktop-settings.json.invalid.1.
  fs::path file() const { return dir_.path() / "desktop-settings.json"; }
  fs::path copy(const std::string& suffix = "") const {
    return dir_.path() / ("desktop-settings.json.invalid" + suffix);
  }
  // A record unlike the defaults, so the new file can be told apart from one written from
  // Settings{}.
  static Settings changed() {
    Settings s;
    s.active = "https://new.example/";
    s.servers = {{"https://new.example/", "New", 1, 2, 3}};
    return s;
  }
  // Sorted names in the folder, so the comparisons do not depend on directory order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
};

TEST_F(KeptCopies, FileThatCannotBeParsedIsKeptBesideTheNewOne) {
  // Texts the loader rejects: bad syntax, a wrong type, cut-short text and raw bytes. The last one
  // is built with an explicit length of 5, so its leading NUL and the bytes after it are kept.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"trailing comma",
       R"({"servers": [{"url": "https://a.example/", "label": "Mairie"},], "active": ""})"},
      {"null where a string belongs", R"({"active": null, "servers": []})"},
      {"cut short", R"({"version": 1, "servers": [{"url": "https://a.exa)"},
      {"not text", std::string("\0\xFF\xFE{}\n", 5)},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    // Empties the folder, so each case starts with no file and no earlier copy.
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    write_file(file(), content);
    // Confirms that the loader falls back to defaults for this file before the save is tried.
    ASSERT_EQ(settings::load_settings(dir_.path()), Settings{});

    ASSERT_TRUE(settings::save_settings(dir_.path(), changed()));
    EXPECT_EQ(read_file(file()), *settings::serialize_settings(changed()));
    // The copy takes the first name, .invalid, and holds the old file's bytes unchanged.
    EXPECT_EQ(read_file(copy()), content);

    // The file is ours from now on: later writes keep nothing more.
    ASSERT_TRUE(settings::save_settings(dir_.path(), Settings{}));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"desktop-settings.json", "desktop-settings.json.invalid"}));
  }
}

// Three unusable files in a row, each replaced by a save: the copies take .invalid, .invalid.1 and
// .invalid.2 in turn, and each earlier copy keeps its bytes.
TEST_F(KeptCopies, AnEarlierKeptCopyIsNeverReplaced) {
  const std::vector<std::string> contents = {"{,}", R"({"window": {"width": 900}})", "[]"};
  for (const std::string& content : contents) {
    write_file(file(), content);
    ASSERT_TRUE(settings::save_settings(dir_.path(), changed()));
  }
  EXPECT_EQ(read_file(copy()), contents[0]);
  EXPECT_EQ(read_file(copy(".1")), contents[1]);
  EXPECT_EQ(read_file(copy(".2")), contents[2]);
  EXPECT_EQ(read_file(file()), *settings::serialize_settings(changed()));
}

// A file the loader accepts, or an empty one, is replaced with no .invalid copy beside it.
TEST_F(KeptCopies, UsableOrEmptyFileIsReplacedWithoutACopy) {
  for (const std::string content : {R"({"active": "https://old.example/"})", ""}) {
    write_file(file(), content);
    ASSERT_TRUE(settings::save_settings(dir_.path(), changed()));
    EXPECT_EQ(names(), (std::vector<std::string>{"desktop-settings.json"}));
  }
}

// Runs `body` in a child process as a user other than the file's owner (root
// reads everything); true when the child exits with 0.
bool as_other_user(const fs::path& dir, const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // As root, the child hands the folder to kNobody, since a save refuses a folder of another
    // account. It then drops its groups, then its gid, then its uid; the gid must change first,
    // because once the uid is dropped the process may no longer change it. Any failure exits with
    // 2.
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (chown(dir.c_str(), kNobody, kNobody) != 0 || setgroups(0, nullptr) != 0 ||
          setgid(kNobody) != 0 || setuid(kNobody) != 0)
        _exit(2);
    }
    // _exit ends the child without running atexit handlers, so the parent's test state is not torn
    // down twice.
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  // True only when fork succeeded and the child ended normally with status 0; a signal, or status
  // 1 or 2, gives false.
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Mode 0200 leaves the file unreadable to anyone but root. The other user cannot tell whether the
// file is usable, so the save must fail with kNotWritten, neither replacing the file nor keeping a
// copy.
TEST_F(KeptCopies, FileThatMayNotBeReadIsNotReplaced) {
  const std::string content = R"({"active": "https://secret.example/"})";
  write_file(file(), content);
  ASSERT_EQ(chmod(file().c_str(), 0200), 0);

  EXPECT_TRUE(as_other_user(dir_.path(), [&] {
    const auto saved = settings::save_settings(dir_.path(), changed());
    return !saved && saved.error() == kNotWritten;
  }));
  // Restores read access so read_file in the parent can check the bytes.
  chmod(file().c_str(), 0600);
  EXPECT_EQ(read_file(file()), content);
  EXPECT_FALSE(fs::exists(copy()));
}

// Each way the temporary file or the rename can fail, provoked for real; the
// previous file must come through each of them untouched.
class FailedWrite : public testing::Test {
 protected:
  // Each test starts from a file written by a successful save, with its bytes kept in before_.
  void SetUp() override {
    ASSERT_TRUE(settings::save_settings(dir_.path(), previous()));
    before_ = read_file(file());
  }
  // The saved record differs in auto_open, so unchanged bytes prove nothing was written. The bytes
  // are compared only while a regular file is still there, because one test puts a directory in
  // its place.
  void ExpectNotWrittenAndFileIntact() {
    Settings changed = previous();
    changed.auto_open = false;
    const auto saved = settings::save_settings(dir_.path(), changed);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), kNotWritten);
    if (fs::is_regular_file(file())) {
      EXPECT_EQ(read_file(file()), before_);
    }
  }
  static Settings previous() {
    Settings s;
    s.active = "https://a.example/";
    s.servers = {{"https://a.example/", "A", 1, 2, 3}};
    return s;
  }
  fs::path file() const { return dir_.path() / "desktop-settings.json"; }
  fs::path tmp() const { return dir_.path() / "desktop-settings.json.tmp"; }

  TempDir dir_;
  std::string before_;
};

// A directory at the temporary file's name makes its creation fail.
TEST_F(FailedWrite, TemporaryFileCannotBeCreated) {
  fs::create_directory(tmp());
  ExpectNotWrittenAndFileIntact();
}

TEST_F(FailedWrite, TemporaryFileCannotBeWritten) {
  // A file size limit makes the writes fail (EFBIG) past a few bytes; in a
  // child, which the limit then ends with.
  const pid_t child = fork();
  if (child == 0) {
    // With SIGXFSZ left at its default the child would be killed by the first write past the
    // limit, and the save could not return its error.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits of 8 bytes, far below the serialized record.
    const rlimit tiny{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &tiny) != 0) _exit(2);
    Settings changed = previous();
    changed.auto_open = false;
    const auto saved = settings::save_settings(dir_.path(), changed);
    _exit(!saved && saved.error() == kNotWritten ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent, which has no size limit, checks that the file kept its earlier bytes.
  EXPECT_EQ(read_file(file()), before_);
}

TEST_F(FailedWrite, DirectoryNotWritable) {
  // Permissions do not stop root: the folder's owner, another user then, tries.
  EXPECT_TRUE(as_other_user(dir_.path(), [&] {
    // After the chown in as_other_user the child owns the folder and may set it to 0555: it can
    // still be entered and read, but no entry can be added.
    if (chmod(dir_.path().c_str(), 0555) != 0) return false;
    Settings changed = previous();
    changed.auto_open = false;
    const auto saved = settings::save_settings(dir_.path(), changed);
    return !saved && saved.error() == kNotWritten;
  }));
  // Restores write access before the parent checks the folder.
  chmod(dir_.path().c_str(), 0700);
  EXPECT_EQ(read_file(file()), before_);
  EXPECT_FALSE(fs::exists(tmp()));
}

TEST_F(FailedWrite, RenameFailsAndTheLeftoverIsReusedNextTime) {
  // A directory where the file should be: the rename cannot replace it.
  fs::remove(file());
  // A non-empty directory at the file's name makes the final rename fail once the temporary file
  // is written.
  fs::create_directories(file() / "occupied");
  ExpectNotWrittenAndFileIntact();
  ASSERT_TRUE(fs::is_regular_file(tmp())) << "the failed write leaves its temporary file";
  const auto leftover_size = fs::file_size(tmp());

  fs::remove_all(file());
  Settings shorter;  // fewer bytes than the leftover: it must be truncated
  ASSERT_TRUE(settings::save_settings(dir_.path(), shorter));
  const std::string written = read_file(file());
  // The new text is shorter than the leftover, so any stale bytes left past its end would make the
  // file differ from the serialized text.
  EXPECT_LT(written.size(), leftover_size);
  EXPECT_EQ(written, *settings::serialize_settings(shorter));
  EXPECT_FALSE(fs::exists(tmp()));
}

}  // namespace
