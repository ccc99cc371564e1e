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

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Names longer than the file system allows are cut on a character boundary,
// the extension kept, and a numbered copy still fits.
TEST(DownloadName, LongNamesFitTheFileSystem) {
  struct LongCase {
    std::string suggested;
    bool first_taken;
    std::string expected;  // the name proposed
  };
  const LongCase cases[] = {
      {repeated("n", 296) + ".pdf", false, repeated("n", 251) + ".pdf"},
      {repeated("n", 296) + ".pdf", true, repeated("n", 247) + " (1).pdf"},
      // 130 two-byte characters: 125 fit beside the extension (254 bytes).
      {repeated("é", 130) + ".txt", false, repeated("é", 125) + ".txt"},
      {repeated("é", 130) + ".txt", true, repeated("é", 123) + " (1).txt"},
      // A four-byte character is never split.
      {repeated("a", 250) + "😀😀.md", false, repeated("a", 250) + ".md"},
      // No extension, or one too long to be one: the whole name is cut.
      {repeated("x", 300), false, repeated("x", 255)},
      {"a." + repeated("y", 300), false, "a." + repeated("y", 253)},
      {repeated("z", 255), false, repeated("z", 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string first = "/dl/" + webview::gtk::fit_name(c.suggested, 255);
    const auto path = webview::gtk::unique_download_path(
        "/dl", c.suggested,
        [&](const std::string& candidate) { return c.first_taken && candidate == first; });
    EXPECT_EQ(path, "/dl/" + c.expected);
    EXPECT_LE(path.size() - 4, 255u);
  }
}

}  // namespace
