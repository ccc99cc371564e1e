#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "files.h"
#include "temp_dir.h"
#include "webview/gtk/download_record.h"

namespace {

namespace fs = std::filesystem;
using test_temp::read_file;
using test_temp::write_file;
using webview::gtk::DownloadRecord;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// What a killed run leaves: for each download it recorded, the engine's
// file in progress and the empty file holding the final name.
TEST(DownloadRecord, TheNextRunRemovesOnlyWhatUnfinishedDownloadsLeft) {
  test_temp::TempDir dir;
  const fs::path downloads = dir.path() / "Téléchargements";
  fs::create_directories(downloads);
  const fs::path file = dir.path() / "downloads-under-way";
  auto at = [&](const std::string& name) { return (downloads / name).string(); };
  {
    DownloadRecord run(file);
    for (const char* name : {"cr.pdf", "notes", "fini.pdf", "lien.bin", "seance (1).pdf"})
      run.add(at(name));
    run.add(at("termine.pdf"));
    run.remove(at("termine.pdf"));  // ended: no longer recorded
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // Under way when the run was killed.
  write_file(at("cr.pdf.wkdownload"), "%PDF-1.4 moitié");
  write_file(at("cr.pdf"), "");
  write_file(at("notes.wkdownload"), "début");
  write_file(at("seance (1).pdf"), "");
  // Renamed by the engine just before the kill: the file is whole.
  write_file(at("fini.pdf"), "complet");
  // Links are never followed nor removed.
  write_file(dir.path() / "ailleurs", "intact");
  fs::create_symlink(dir.path() / "ailleurs", at("lien.bin.wkdownload"));
  // Not recorded: the user's own files.
  write_file(at("termine.pdf"), "");
  write_file(at("autre.pdf.wkdownload"), "à moi");

  DownloadRecord next(file);
  const auto removed = next.clean_previous_run();
  EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()),
            (std::set<std::string>{at("cr.pdf.wkdownload"), at("cr.pdf"), at("notes.wkdownload"),
                                   at("seance (1).pdf")}));
  EXPECT_EQ(names_in(downloads), (std::set<std::string>{"fini.pdf", "lien.bin.wkdownload",
                                                        "termine.pdf", "autre.pdf.wkdownload"}));
  EXPECT_EQ(read_file(dir.path() / "ailleurs"), "intact");
  EXPECT_FALSE(fs::exists(file)) << "the record goes once used";
  EXPECT_TRUE(next.clean_previous_run().empty());
}

TEST(DownloadRecord, IsGoneWhenNothingIsUnderWayAndNeverFollowsALink) {
  test_temp::TempDir dir;
  const fs::path file = dir.path() / "downloads-under-way";
  DownloadRecord record(file);
  record.add("/dl/a.pdf");
  EXPECT_TRUE(fs::exists(file));
  record.remove("/dl/a.pdf");
  EXPECT_FALSE(fs::exists(file));

  // A link planted at the record's name is replaced, its target untouched.
  write_file(dir.path() / "cible", "intact");
  fs::create_symlink(dir.path() / "cible", file);
  record.add("/dl/b.pdf");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(read_file(dir.path() / "cible"), "intact");

  // Without a file, nothing is kept and nothing fails.
  DownloadRecord none{fs::path()};
  none.add("/dl/c.pdf");
  EXPECT_TRUE(none.clean_previous_run().empty());
}

}  // namespace
