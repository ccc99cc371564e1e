// Extraction of update packages: what a hostile archive may not do.
#include "update/archive.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "package_tools.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using update_test::Entry;
using update_test::make_tar_gz;

// dir_ holds a file named "outside" and the target folder "staging". After each extraction the
// tests check that "outside" is unchanged and that nothing new appeared beside staging.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(target_);
    update_test::write_file(dir_.path() / "outside", "untouched");
  }

  // Everything beside the target folder, which extraction must never touch.
  std::vector<std::string> beside_target() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test_temp::TempDir dir_;
  fs::path target_ = dir_.path() / "staging";
};

// One 512-byte ustar header.
std::string tar_header(const std::string& name, std::size_t size, char type) {
  // Fields sit at the fixed ustar offsets: name 0, mode 100, uid 108, gid 116, size 124, mtime
  // 136, checksum 148, type 156 and magic 257. field cuts text to the field's width.
  std::string header(512, '\0');
  const auto field = [&](std::size_t at, std::size_t width, const std::string& text) {
    header.replace(at, std::min(text.size(), width), text.substr(0, width));
  };
  const auto octal = [](unsigned long long value, int digits) {
    char text[32];
    // The width argument pads with zeros, so octal(0644, 7) gives "0000644", and the zero-filled
    // header leaves a NUL after it in the 8-byte field.
    std::snprintf(text, sizeof text, "%0*llo", digits, value);
    return std::string(text);
  };
  field(0, 100, name);
  field(100, 8, octal(0644, 7));
  field(108, 8, octal(0, 7));
  field(116, 8, octal(0, 7));
  field(124, 12, octal(size, 11));
  field(136, 12, octal(1700000000, 11));
  // The checksum field counts as eight spaces while the bytes are summed. It is then rewritten as
  // six octal digits, a NUL and a space.
  field(148, 8, std::string(8, ' '));
  header[156] = type;
  field(257, 8,
        std::string("ustar\0"
                    "00",
                    8));
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  field(148, 8, octal(sum, 6) + std::string(1, '\0') + " ");
  return header;
}

std::string padded(std::string data) {
  // Rounds up to whole 512-byte blocks: 5 bytes become 512, 512 stays 512, and 0 stays 0.
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

// A tar archive holding one sparse file in the pax form of GNU tar: the
// data block `data` at `offset`, in a file that declares `size` bytes.
std::string sparse_tar(const std::string& name, unsigned long long size, unsigned long long offset,
                       const std::string& data) {
  // Three pax records give the file's declared size, one data block, and that block's offset and
  // length.
  std::string records;
  for (const std::string& field :
       {"GNU.sparse.size=" + std::to_string(size), std::string("GNU.sparse.numblocks=1"),
        "GNU.sparse.map=" + std::to_string(offset) + "," + std::to_string(data.size())}) {
    // Each record starts with its own length, digits included.
    std::size_t length = field.size() + 3;
    while (std::to_string(length).size() + field.size() + 2 != length) ++length;
    // For "GNU.sparse.numblocks=1" (22 characters), the length starts at 25, but 2 digits + 22 +
    // space + newline make 26, so it grows to 26 and the record is "26 GNU.sparse.numblocks=1\n".
    records += std::to_string(length) + " " + field + "\n";
  }
  // A pax 'x' header with the records comes first, then the entry holding only the data bytes,
  // then two zero blocks that end the archive.
  return tar_header("PaxHeaders/" + name, records.size(), 'x') + padded(records) +
         tar_header(name, data.size(), '0') + padded(data) + std::string(1024, '\0');
}

TEST_F(ArchiveTest, SparseFilesCountWithTheirHoles) {
  // 100 GB declared, five bytes of data.
  const std::string bomb = sparse_tar("big", 100'000'000'000ull, 0, "hello");
  // The declared size far exceeds the default limit, which the message gives as 2147483648 bytes.
  const auto refused = update::extract_package(bomb, target_);
  ASSERT_FALSE(refused) << "a 100 GB file came out of " << bomb.size() << " bytes";
  EXPECT_EQ(refused.error(), "the update archive is larger than 2147483648 bytes once extracted");
  struct stat info {};
  // If a file was left behind, it holds at most the five data bytes, so no hole was written out.
  if (::stat((target_ / "big").c_str(), &info) == 0) {
    EXPECT_LE(info.st_size, 5);
  }

  // Within the limit, the holes are filled in with zeros.
  const std::string small = sparse_tar("small", 4096, 1000, "hello");
  fs::remove_all(target_);
  fs::create_directory(target_);
  // A limit equal to the declared size of 4096 is accepted, so a size that reaches the limit
  // exactly passes.
  ASSERT_TRUE(update::extract_package(small, target_, {.max_total_bytes = 4096}));
  std::string expected(4096, '\0');
  expected.replace(1000, 5, "hello");
  // The result has 4096 bytes: zeros, then "hello" at offset 1000, then zeros.
  EXPECT_EQ(update_test::read_file(target_ / "small"), expected);

  // The holes take their share of the limit like data.
  fs::remove_all(target_);
  fs::create_directory(target_);
  // One byte under the declared size is refused even though the data is only five bytes, so the
  // holes count toward the limit.
  const auto over = update::extract_package(small, target_, {.max_total_bytes = 4095});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the update archive is larger than 4095 bytes once extracted");
}

TEST_F(ArchiveTest, GoodPackageIsExtractedWithItsLinksAndModes) {
  // The entries cover directories, a file whose parent folders have no entries, relative symlinks
  // and a hard link.
  const std::string archive = make_tar_gz({
      Entry::dir("./"),
      Entry::dir("./bin"),
      Entry::file("./bin/zeva-notara", "#!/bin/sh\necho new\n", 04755),
      Entry::file("share/doc/readme.txt", "notes"),  // parents created on the way
      Entry::symlink("bin/zeva", "zeva-notara"),
      Entry::symlink("share/program", "../bin/zeva-notara"),
      Entry::hardlink("share/doc/copy.txt", "share/doc/readme.txt"),
  });
  const auto extracted = update::extract_package(archive, target_);
  ASSERT_TRUE(extracted) << extracted.error();

  EXPECT_EQ(update_test::read_file(target_ / "bin/zeva-notara"), "#!/bin/sh\necho new\n");
  // share/program is read through its symlink ../bin/zeva-notara.
  EXPECT_EQ(update_test::read_file(target_ / "share/program"), "#!/bin/sh\necho new\n");
  EXPECT_EQ(update_test::read_file(target_ / "share/doc/copy.txt"), "notes");
  EXPECT_EQ(fs::read_symlink(target_ / "bin/zeva"), "zeva-notara");
  struct stat info {};
  ASSERT_EQ(::stat((target_ / "bin/zeva-notara").c_str(), &info), 0);
  // Executable, without the set-user-id bit of the archive.
  EXPECT_EQ(info.st_mode & 07777 & ~0022u, 0755u & ~0022u);
  EXPECT_EQ(beside_target(), (std::vector<std::string>{"outside", "staging"}));
}

TEST_F(ArchiveTest, EntriesThatLeaveTheFolderRefuseTheWholeArchive) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string error;
  };
  // Each case is packed into its own archive, and the error is compared by prefix, because some
  // messages go on after the offending path.
  const std::vector<Case> cases{
      {"parent path",
       {Entry::file("../outside", "overwritten")},
       "the update archive holds a path that leaves its folder: ../outside"},
      {"parent inside a path",
       {Entry::file("bin/../../outside", "overwritten")},
       "the update archive holds a path that leaves its folder"},
      {"absolute path",
       {Entry::file("/tmp/zeva-update-absolute", "x")},
       "the update archive holds an absolute path: /tmp/zeva-update-absolute"},
      {"absolute link",
       {Entry::symlink("etc", "/etc")},
       "the update archive holds a link that leaves its folder: etc"},
      {"link to the parent",
       {Entry::symlink("up", "../outside")},
       "the update archive holds a link that leaves its folder: up"},
      // Each link stays inside on its own; followed one after the other they
      // climb out.
      {"chained links",
       {Entry::dir("d"), Entry::symlink("t", "d/s/../outside"), Entry::symlink("d/s", "..")},
       "the update archive holds a link that leaves its folder: t"},
      {"write through a link",
       {Entry::symlink("lib", "."), Entry::file("lib/x", "through")},
       "the update archive writes through a link or a file: lib"},
      {"hard link outside",
       {Entry::hardlink("x", "../outside")},
       "the update archive holds a path that leaves its folder: ../outside"},
      {"device",
       {Entry{Entry::Kind::chardev, "null", {}, 0666}},
       "the update archive holds a device, FIFO or socket: null"},
      {"fifo",
       {Entry{Entry::Kind::fifo, "pipe", {}, 0644}},
       "the update archive holds a device, FIFO or socket: pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh target for each case keeps one case's leftovers from affecting the next, and the
    // checks below confirm that nothing outside was written.
    fs::remove_all(target_);
    fs::create_directory(target_);
    const auto extracted = update::extract_package(make_tar_gz(c.entries), target_);
    ASSERT_FALSE(extracted);
    EXPECT_TRUE(extracted.error().starts_with(c.error)) << extracted.error();
    EXPECT_EQ(update_test::read_file(dir_.path() / "outside"), "untouched");
    EXPECT_EQ(beside_target(), (std::vector<std::string>{"outside", "staging"}));
  }
  // The absolute entry was not written at its absolute place either.
  EXPECT_FALSE(fs::exists("/tmp/zeva-update-absolute"));
}

TEST_F(ArchiveTest, BrokenAndOversizedArchivesAreRefused) {
  EXPECT_EQ(update::extract_package("not an archive at all", target_).error(),
            "the update archive cannot be read: Unrecognized archive format");

  // Bytes that do not compress, so that the cut falls inside the file.
  std::string noise(4096, '\0');
  uint32_t state = 12345;
  // Each byte comes from the top eight bits of a recurrence on state, so the data hardly
  // compresses and half of the archive ends inside the file's data.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  const std::string archive = make_tar_gz({Entry::file("big", noise)});
  const auto truncated = update::extract_package(archive.substr(0, archive.size() / 2), target_);
  ASSERT_FALSE(truncated);
  EXPECT_TRUE(truncated.error().starts_with("the update archive cannot be read: "))
      << truncated.error();

  fs::remove_all(target_);
  fs::create_directory(target_);
  // The same intact archive fails on size and not on reading, because its 4096-byte file exceeds
  // the limit of 1000.
  const auto too_big = update::extract_package(archive, target_, {.max_total_bytes = 1000});
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "the update archive is larger than 1000 bytes once extracted");
}

}  // namespace
