#include <gtest/gtest.h>

#include <set>
#include <string>

#include "webview/gtk/download_name.h"

namespace {

struct Case {
  std::string suggested;
  std::set<std::string> taken;  // names already in the folder
  std::string expected;
};

TEST(DownloadName, ProposesAFreeNameInsideTheFolder) {
  const Case cases[] = {
      {"compte-rendu.pdf", {}, "/dl/compte-rendu.pdf"},
      {"compte-rendu.pdf", {"compte-rendu.pdf"}, "/dl/compte-rendu (1).pdf"},
      {"rapport.final.pdf", {"rapport.final.pdf"}, "/dl/rapport (1).final.pdf"},
      {"notes", {"notes"}, "/dl/notes (1)"},
      {"notes", {"notes", "notes (1)", "notes (2)"}, "/dl/notes (3)"},
      {".profile", {".profile"}, "/dl/ (1).profile"},
      {"../../etc/passwd", {}, "/dl/passwd"},
      {"/tmp/evil.sh", {}, "/dl/evil.sh"},
      {"dossier/", {}, "/dl/telechargement-zeva"},
      {"..", {}, "/dl/telechargement-zeva"},
      {".", {}, "/dl/telechargement-zeva"},
      {"", {"telechargement-zeva"}, "/dl/telechargement-zeva (1)"},
      {"a b%20c.txt", {}, "/dl/a b%20c.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    const auto path =
        webview::gtk::unique_download_path("/dl", c.suggested, [&](const std::string& candidate) {
          return c.taken.contains(candidate.substr(std::string("/dl/").size()));
        });
    EXPECT_EQ(path, c.expected);
  }
}

}  // namespace
