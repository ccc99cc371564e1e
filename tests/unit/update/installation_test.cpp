// Which folder an update may replace: decided from where the program lives,
// on real folders.
#include "update/installation.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_temp::write_file;

class InstallationTest : public ::testing::Test {
 protected:
  // <dir>/bin/zeva-notara, with a marker of this content unless none.
  fs::path program_in(const fs::path& dir, std::optional<std::string> marker) {
    // Creates <dir>/bin/zeva-notara and returns its path. An empty string still writes an empty
    // marker file, while nullopt writes none.
    fs::create_directories(dir / "bin");
    write_file(dir / "bin" / "zeva-notara", "program");
    if (marker) write_file(dir / ".zeva-notara-installation", *marker);
    return dir / "bin" / "zeva-notara";
  }

  test_temp::TempDir dir_;
};

TEST_F(InstallationTest, OnlyAMarkedFolderOfItsOwnIsAnInstallation) {
  const fs::path root = dir_.path();
  struct Case {
    const char* name;
    fs::path program;
    bool updatable;
  };
  // Accepted: exactly the id, with or without one final "\n". Refused: no marker, empty, another
  // id, a second line, a leading space, or a "\r\n" ending.
  const std::vector<Case> cases{
      {"marker with a line end", program_in(root / "a", "org.zeva.notara.desktop\n"), true},
      {"marker without line end", program_in(root / "b", "org.zeva.notara.desktop"), true},
      {"no marker", program_in(root / "c", std::nullopt), false},
      {"empty marker", program_in(root / "d", ""), false},
      {"marker of another application", program_in(root / "e", "org.autre.appli\n"), false},
      {"marker with a second line", program_in(root / "f", "org.zeva.notara.desktop\nx\n"), false},
      {"marker with spaces", program_in(root / "g", " org.zeva.notara.desktop\n"), false},
      {"marker in CRLF", program_in(root / "h", "org.zeva.notara.desktop\r\n"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = update::locate_installation(c.program);
    // On a mismatch the refusal's text is printed.
    ASSERT_EQ(found.has_value(), c.updatable) << (found ? "" : found.error().error);
    if (found) {
      // The installation folder is two levels above the program, the parent of bin, and program
      // holds only the file name.
      EXPECT_EQ(found->dir, c.program.parent_path().parent_path());
      EXPECT_EQ(found->program, "zeva-notara");
    } else {
      // None of these paths belongs to the package manager.
      EXPECT_FALSE(found.error().system_package);
    }
  }
}

TEST_F(InstallationTest, MarkerMustBeAPlainFile) {
  const fs::path valid = program_in(dir_.path() / "valide", "org.zeva.notara.desktop\n");
  ASSERT_TRUE(update::locate_installation(valid));

  const fs::path link = program_in(dir_.path() / "lien", std::nullopt);
  fs::create_symlink(dir_.path() / "valide" / ".zeva-notara-installation",
                     dir_.path() / "lien" / ".zeva-notara-installation");
  const fs::path folder = program_in(dir_.path() / "dossier", std::nullopt);
  fs::create_directories(dir_.path() / "dossier" / ".zeva-notara-installation");
  for (const fs::path& program : {link, folder}) {
    SCOPED_TRACE(program.string());
    EXPECT_FALSE(update::locate_installation(program));
  }
}

TEST_F(InstallationTest, FoldersSharedWithOtherSoftwareAreNeverInstallations) {
  // A marker in the home folder itself, or in ~/.local: still shared.
  const fs::path home = dir_.path() / "maison";
  // HOME's value is copied before setenv, which may invalidate the pointer getenv returned.
  const char* saved = std::getenv("HOME");
  const std::string saved_home = saved ? saved : "";
  ::setenv("HOME", home.c_str(), 1);
  const fs::path in_home = program_in(home, "org.zeva.notara.desktop\n");
  const fs::path in_local = program_in(home / ".local", "org.zeva.notara.desktop\n");
  const fs::path own =
      program_in(home / ".local" / "lib" / "zeva-notara-desktop", "org.zeva.notara.desktop\n");
  // All three are located and HOME is restored before any ASSERT can return early and leave HOME
  // changed.
  const auto home_found = update::locate_installation(in_home);
  const auto local_found = update::locate_installation(in_local);
  const auto own_found = update::locate_installation(own);
  if (saved)
    ::setenv("HOME", saved_home.c_str(), 1);
  else
    ::unsetenv("HOME");

  // The refusal of the home folder names that folder in its message; only the folder of its own
  // under ~/.local/lib is accepted.
  ASSERT_FALSE(home_found);
  EXPECT_EQ(home_found.error().error,
            "the application is not installed in a folder of its own: " + home.string());
  EXPECT_FALSE(local_found);
  EXPECT_TRUE(own_found) << own_found.error().error;
}

TEST_F(InstallationTest, ProgramsOfThePackageManagerAreItsToUpdate) {
  struct Case {
    fs::path program;
    bool system_package;
  };
  // Paths under /usr/bin, /bin, /usr/lib and /usr/libexec belong to the package manager;
  // /usr/local, /usr/src and /opt do not. "/usr/bin/../local/bin" counts as /usr/local/bin.
  const std::vector<Case> cases{
      {"/usr/bin/zeva-notara", true},
      {"/bin/zeva-notara", true},
      {"/usr/lib/zeva-notara-desktop/bin/zeva-notara", true},
      {"/usr/libexec/zeva-notara", true},
      {"/usr/local/bin/zeva-notara", false},
      {"/usr/src/zeva/build/bin/zeva-notara", false},
      {"/opt/zeva-notara/bin/zeva-notara", false},
      {"/usr/bin/../local/bin/zeva-notara", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    const auto found = update::locate_installation(c.program);
    ASSERT_FALSE(found);
    // Every case is refused; system_package tells the package manager's programs apart from the
    // others.
    EXPECT_EQ(found.error().system_package, c.system_package) << found.error().error;
  }
}

TEST_F(InstallationTest, RunningTestProgramIsNotAnInstallation) {
  // The test runs from the build tree, which no update may replace.
  const auto program = update::running_program();
  ASSERT_TRUE(program) << program.error();
  // The test binary itself, as found by running_program.
  EXPECT_EQ(program->filename(), "zeva_update_tests");
  // With default settings, the test binary's own folder in the build tree is refused, and not as a
  // system package.
  const auto found = update::own_installation(update::ServiceSettings{});
  ASSERT_FALSE(found);
  EXPECT_FALSE(found.error().system_package);
}

}  // namespace
