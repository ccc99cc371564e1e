/*
 * Checks that make_private_dir creates a folder and every missing parent with mode 0700 under any
 * umask. It also checks that narrow_dir and make_private_dir clear the group and other bits of an
 * existing folder, whether given directly or through a symlink, and keep the owner's bits and the
 * sticky bit. A last test expects each refused path to fail with a specific NotPrivate value and
 * to change or create nothing. The refused paths are a missing path, a regular file, a path below
 * a file and a folder owned by another account. mode_of reads the bits that every comparison uses.
 */
#include "files/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using files::NotPrivate;
using test_temp::TempDir;

// Keeps only the permission, setuid, setgid and sticky bits (mask 07777) and drops the file-type
// bits. A failed stat yields 0, which matches no expected mode, so a missing folder fails the
// comparison.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(PrivateDir, CreatesTheFolderAndItsMissingParentsForTheOwnerOnly) {
  TempDir dir;
  // Three umasks are tried. 0 leaves mkdir's requested mode as it is, 022 is the usual default,
  // and 0777 would leave even the owner nothing. Getting 0700 in every case shows the mode is set
  // regardless of umask.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const fs::path parent = dir.path() / std::to_string(mask);
    // umask is process-wide, so it is restored right after the call and before any assertion that
    // could end the test early.
    const mode_t previous = umask(mask);
    const auto made = files::make_private_dir(parent / "share" / "ours");
    umask(previous);
    ASSERT_TRUE(made);
    // The intermediate folders are checked too: each parent that was created must come out 0700,
    // not only the last one.
    for (const fs::path& folder : {parent, parent / "share", parent / "share" / "ours"})
      EXPECT_EQ(mode_of(folder), 0700) << folder;
  }
}

struct Existing {
  std::string name;
  mode_t before;
  mode_t after;  // what both calls leave
};

class ExistingFolder : public testing::TestWithParam<Existing> {};

TEST_P(ExistingFolder, LosesWhatOthersMayDoAndKeepsTheRest) {
  TempDir dir;
  // The second pass hands the functions a symlink, yet the mode is read on the real folder, so the
  // link must be followed rather than changed itself.
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "itself");
    const fs::path folder = dir.path() / ("folder-" + std::to_string(through_link));
    fs::create_directory(folder);
    fs::path given = folder;
    if (through_link) {
      given = dir.path() / "link";
      fs::create_directory_symlink(folder, given);
    }
    ASSERT_EQ(chmod(folder.c_str(), GetParam().before), 0);
    EXPECT_TRUE(files::narrow_dir(given));
    EXPECT_EQ(mode_of(folder), GetParam().after);
    // The mode is reset so that make_private_dir starts from the case's mode, not from what
    // narrow_dir left.
    ASSERT_EQ(chmod(folder.c_str(), GetParam().before), 0);
    EXPECT_TRUE(files::make_private_dir(given));
    EXPECT_EQ(mode_of(folder), GetParam().after);
  }
}

// Each case clears the group and other bits and keeps the rest. 0555 becomes 0500, with no write
// bit added for the owner, and 01777 becomes 01700, keeping the sticky bit. The lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(Modes, ExistingFolder,
                         testing::Values(Existing{"Open", 0777, 0700},
                                         Existing{"Usual", 0755, 0700},
                                         Existing{"Private", 0700, 0700},
                                         Existing{"ReadOnlyForItsOwner", 0555, 0500},
                                         Existing{"Sticky", 01777, 01700}),
                         [](const auto& info) { return info.param.name; });

TEST(PrivateDir, WhatIsNotAFolderOfOursIsLeftAlone) {
  TempDir dir;
  const fs::path file = dir.path() / "file";
  test_temp::write_file(file, "x");
  // Root owns what it makes: its case is a folder given away. Anyone else
  // finds the root of the system another account's.
  fs::path others = "/";
  if (geteuid() == 0) {
    others = dir.path() / "given-away";
    fs::create_directory(others);
    // Only root can hand the folder to a different owner and group, hence the branch.
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(others.c_str(), 0777), 0);
  }
  // Recorded so the test can show afterwards that neither refused call changed the other account's
  // folder.
  const mode_t others_before = mode_of(others);

  // narrow_dir reports a missing path as missing rather than creating it; the last check confirms
  // nothing appeared there.
  EXPECT_EQ(files::narrow_dir(dir.path() / "missing").error(), NotPrivate::missing);
  EXPECT_EQ(files::narrow_dir(file).error(), NotPrivate::foreign);
  EXPECT_EQ(files::make_private_dir(file).error(), NotPrivate::foreign);
  // A path below a regular file cannot be created, which is a different error from being handed
  // the file itself.
  EXPECT_EQ(files::make_private_dir(file / "below").error(), NotPrivate::not_created);
  EXPECT_EQ(files::narrow_dir(others).error(), NotPrivate::foreign);
  EXPECT_EQ(files::make_private_dir(others).error(), NotPrivate::foreign);
  EXPECT_EQ(mode_of(others), others_before);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
