/*
 * Tests downloads in a page window. is_page_export decides which addresses are saved without being
 * shown, while on_platform_download_started and on_platform_download_finished choose the
 * destination path and post alert scripts to the page. The Downloads fixture opens one fake
 * window, drives both callbacks with increasing download ids, and compares the scripts the fake
 * view recorded with the exact text the helpers build. A download's name is recorded at its start
 * and looked up by id at its end; when none is found, the notice says le fichier.
 */
#include <gtest/gtest.h>

#include "shell/downloads.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

// Exact script for one notice: it calls the level's method only if the page defines it. The text
// goes between double quotes as given, so callers pass it already escaped.
std::string alert(const std::string& level, const std::string& text) {
  return "window.ZEVAAlerts&&typeof ZEVAAlerts." + level + "==='function'&&ZEVAAlerts." + level +
         "(\"" + text + "\");";
}
std::string started(const std::string& name) {
  return alert("info", "Téléchargement de « " + name + " » dans votre dossier Téléchargements…");
}
std::string saved(const std::string& name) {
  return alert("success", "« " + name + " » est enregistré dans Téléchargements.");
}
std::string failed(const std::string& name) {
  return alert("error", "Le téléchargement de « " + name + " » a échoué.");
}

// A blob counts only when its origin matches the server's in scheme, host and port; every data URL
// counts, even the empty data:,.
TEST(PageExports, OnlyBlobsOfTheServerAndDataUrlsAreSavedWithoutBeingShown) {
  const url::Origin server = origin_of("https://notes.example.org");
  const std::pair<std::string_view, bool> rows[] = {
      {"blob:https://notes.example.org/5b0e2c1a-9d1f-4c7e-8f1e-1d2a3b4c5d6e", true},
      {"data:text/plain;charset=utf-8,Ordre%20du%20jour", true},
      {"data:,", true},
      // A blob made by another origin, or by the server's host over another
      // scheme or port, is no export of the window's pages.
      {"blob:https://www.example.com/5b0e2c1a", false},
      {"blob:http://notes.example.org/5b0e2c1a", false},
      {"blob:https://notes.example.org:8443/5b0e2c1a", false},
      {"blob:null/5b0e2c1a", false},
      // Ordinary addresses stay with the navigation policy.
      {"https://notes.example.org/media/rapport.pdf", false},
      {"about:blank", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& [target, expected] : rows) {
    SCOPED_TRACE(target);
    EXPECT_EQ(is_page_export(server, parse(target)), expected);
  }
}

class Downloads : public ShellTest {
 protected:
  // Creates the window the downloads belong to; page points at the fake so its recorded scripts
  // can be read.
  Downloads() {
    webview::WindowSpec spec;
    spec.label = "popup-1";
    page = &dynamic_cast<fake::FakeWindow&>(**app.create_window(spec));
  }
  // Each start is a download of its own; `finish` ends the last one started
  // unless told which.
  std::string start(std::string_view source, std::string proposed) {
    // ++last gives ids 1, 2, 3 in call order; the returned string is the destination path chosen.
    return on_platform_download_started(context, page->view, ++last, parse(source),
                                        std::move(proposed));
  }
  void finish(std::string_view source, bool ok, std::optional<webview::DownloadId> download = {}) {
    on_platform_download_finished(context, page->view, download.value_or(last), parse(source), ok);
  }
  webview::DownloadId last = 0;
  fake::FakeWindow* page = nullptr;
};

// An absolute proposal is returned unchanged, and its last component names the file in both the
// started and the saved notice.
TEST_F(Downloads, ProposalIsKeptAndNamedInBothNotices) {
  const std::string source = "https://notes.example.org/media/cr.pdf";
  const std::pair<std::string, std::string> rows[] = {
      {"/home/anne/Téléchargements/compte-rendu.pdf", "compte-rendu.pdf"},
      // The backend picks " (1)" names; they are kept as proposed.
      {"/home/anne/Téléchargements/compte-rendu (1).pdf", "compte-rendu (1).pdf"},
  };
  for (const auto& [proposed, name] : rows) {
    page->view.scripts.clear();
    EXPECT_EQ(start(source, proposed), proposed);
    finish(source, true);
    EXPECT_EQ(page->view.scripts, (std::vector<std::string>{started(name), saved(name)}));
  }
}

// With an empty or relative proposal, the destination is the fixture's downloads folder joined
// with the URL path's last segment, without query or fragment: rapport.pdf?v=2#p gives
// rapport.pdf. An empty segment, a data URL or %2e%2e gives the fallback name, and percent escapes
// stay as they are.
TEST_F(Downloads, ReplacementWhenTheProposalIsNoAbsolutePath) {
  struct {
    std::string source;
    std::string proposed;
    std::string destination;
  } rows[] = {
      {"https://notes.example.org/media/rapport.pdf?v=2#p", "", "/tmp/fake-downloads/rapport.pdf"},
      {"https://notes.example.org/media/", "", "/tmp/fake-downloads/telechargement-zeva"},
      {"https://notes.example.org/", "", "/tmp/fake-downloads/telechargement-zeva"},
      {"https://notes.example.org/media/mon%20fichier.pdf", "",
       "/tmp/fake-downloads/mon%20fichier.pdf"},
      {"https://notes.example.org/media/rapport.pdf", "autre.pdf",
       "/tmp/fake-downloads/rapport.pdf"},
      {"data:application/pdf;base64,JVBERi0=", "", "/tmp/fake-downloads/telechargement-zeva"},
      // Encoded separators stay encoded: the name never leaves the folder.
      {"https://notes.example.org/media/..%2F..%2F.bashrc", "",
       "/tmp/fake-downloads/..%2F..%2F.bashrc"},
      {"https://notes.example.org/media/%2e%2e", "", "/tmp/fake-downloads/telechargement-zeva"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(start(row.source, row.proposed), row.destination);
  }
}

// With no downloads folder the file goes under the system temporary folder, and the started notice
// is still posted.
TEST_F(Downloads, WithoutDownloadsFolderTheTemporaryFolderIsUsed) {
  app.downloads.reset();
  const auto expected = (std::filesystem::temp_directory_path() / "rapport.pdf").string();
  EXPECT_EQ(start("https://notes.example.org/media/rapport.pdf", ""), expected);
  EXPECT_EQ(page->view.scripts, std::vector<std::string>{started("rapport.pdf")});
}

// The failure names compte-rendu.pdf from the proposal, not a.pdf from the URL.
TEST_F(Downloads, FailureNamesTheFileRecordedAtTheStart) {
  start("https://notes.example.org/media/a.pdf", "/d/compte-rendu.pdf");
  finish("https://notes.example.org/media/a.pdf", false);
  EXPECT_EQ(page->view.scripts.back(), failed("compte-rendu.pdf"));
}

// Ids 41 and 42 were never started, so both notices use the generic name.
TEST_F(Downloads, FinishWithoutStartNamesLeFichier) {
  finish("https://notes.example.org/media/a.pdf", true, 41);
  finish("https://notes.example.org/media/a.pdf", false, 42);
  EXPECT_EQ(page->view.scripts,
            (std::vector<std::string>{saved("le fichier"), failed("le fichier")}));
}

// The three downloads share one URL, so names must be found by id; finishing 2, 3 and then 1 posts
// the notices in that order.
TEST_F(Downloads, SameUrlAtOnceEachNamesItsOwnFileInWhateverOrderTheyEnd) {
  const std::string source = "https://notes.example.org/media/a.pdf";
  start(source, "/d/a.pdf");
  start(source, "/d/a (1).pdf");
  start(source, "/d/a (2).pdf");
  finish(source, true, 2);
  finish(source, false, 3);
  finish(source, true, 1);
  EXPECT_EQ(page->view.scripts,
            (std::vector<std::string>{started("a.pdf"), started("a (1).pdf"), started("a (2).pdf"),
                                      saved("a (1).pdf"), failed("a (2).pdf"), saved("a.pdf")}));
  // Each end was reported once; a repeated one names no file.
  finish(source, true, 1);
  EXPECT_EQ(page->view.scripts.back(), saved("le fichier"));
}

// With the map's lock poisoned, the start still returns its path and posts its notice, but no name
// is recorded, so the end uses the generic name.
TEST_F(Downloads, BrokenMapLockNeverStopsADownload) {
  state.downloads.lock()->poison();
  EXPECT_EQ(start("https://notes.example.org/media/a.pdf", "/d/a.pdf"), "/d/a.pdf");
  finish("https://notes.example.org/media/a.pdf", true);
  EXPECT_EQ(page->view.scripts, (std::vector<std::string>{started("a.pdf"), saved("le fichier")}));
}

TEST_F(Downloads, NameWithQuotesReachesThePageAsOneString) {
  start("https://notes.example.org/media/x", "/d/le \"bon\" fichier.pdf");
  // The quotes reach the script as \", so the name stays inside one string literal.
  EXPECT_EQ(page->view.scripts.back(), started("le \\\"bon\\\" fichier.pdf"));
}

}  // namespace
}  // namespace shell::testing
