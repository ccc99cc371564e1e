// Downloads of platform pages in the real engine: straight into the
// Downloads folder, with the notices in the page that started them.
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <set>
#include <sstream>

#include "fixture.h"

using webview::gtk::testing::native_view;

namespace platform_e2e {
namespace {

// Reads the whole file as bytes. A file that can't be opened yields an empty string, which the
// comparisons with the expected bodies then reject.
std::string content_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Builds one page alert in the shape page_alerts() returns, {kind, text}, so whole arrays can be
// compared with EXPECT_EQ.
nlohmann::json notice(std::string_view kind, std::string text) {
  return {{"kind", kind}, {"text", std::move(text)}};
}

nlohmann::json started(std::string_view name) {
  return notice("info", "Téléchargement de « " + std::string(name) +
                            " » dans votre dossier Téléchargements…");
}

nlohmann::json saved(std::string_view name) {
  return notice("success", "« " + std::string(name) + " » est enregistré dans Téléchargements.");
}

// Download cases in the main window's platform page, checked through the notices the page receives
// and the files in downloads().
class DownloadTest : public MainWindowTest {
 protected:
  // Waits until the page has received `count` notices, and returns them.
  nlohmann::json notices(webview::Window& window, std::size_t count) {
    // The wait's result is ignored: on timeout this returns whatever was last read, possibly fewer
    // notices. Callers therefore compare the size or the whole array.
    nlohmann::json alerts;
    run_until([&] {
      alerts = page_alerts(window);
      return alerts.is_array() && alerts.size() >= count;
    });
    return alerts;
  }
};

TEST_F(DownloadTest, NamedFileLandsInDownloadsThenASecondCopyIsNumbered) {
  click(*main_, "link-download-named");
  EXPECT_EQ(notices(*main_, 2),
            (nlohmann::json{started("compte-rendu.pdf"), saved("compte-rendu.pdf")}));
  EXPECT_EQ(content_of(downloads() / "compte-rendu.pdf"), test_platform::kReportBody);

  // The second click on the same link must not overwrite the first file: " (1)" goes before the
  // extension.
  click(*main_, "link-download-named");
  const auto alerts = notices(*main_, 4);
  ASSERT_EQ(alerts.size(), 4u);
  EXPECT_EQ(alerts[2], started("compte-rendu (1).pdf"));
  EXPECT_EQ(alerts[3], saved("compte-rendu (1).pdf"));
  EXPECT_EQ(content_of(downloads() / "compte-rendu (1).pdf"), test_platform::kReportBody);
  // The first file is untouched, and the page never moved.
  EXPECT_EQ(content_of(downloads() / "compte-rendu.pdf"), test_platform::kReportBody);
  EXPECT_EQ(js(*main_, "location.pathname"), "/notara/");
  EXPECT_TRUE(opened().empty());
}

TEST_F(DownloadTest, LinksInDownloadsTakeTheirNameAndAreNeverFollowed) {
  std::filesystem::create_directories(downloads());
  const auto victim = dir_.path() / "ailleurs";
  std::ofstream(victim) << "intact";
  // A link at the engine's in-progress name, and one to nowhere at the next
  // numbered name: neither name is free.
  const auto in_progress = downloads() / "compte-rendu.pdf.wkdownload";
  const auto dangling = downloads() / "compte-rendu (1).pdf";
  std::filesystem::create_symlink(victim, in_progress);
  std::filesystem::create_symlink(dir_.path() / "nulle-part", dangling);

  click(*main_, "link-download-named");
  EXPECT_EQ(notices(*main_, 2),
            (nlohmann::json{started("compte-rendu (2).pdf"), saved("compte-rendu (2).pdf")}));
  EXPECT_EQ(content_of(downloads() / "compte-rendu (2).pdf"), test_platform::kReportBody);
  // The victim still holding "intact" and no file appearing at "nulle-part" show that no write
  // went through either link.
  EXPECT_EQ(content_of(victim), "intact");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nulle-part"));
  EXPECT_TRUE(std::filesystem::is_symlink(in_progress));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
}

TEST_F(DownloadTest, FilesWithoutANameTakeTheEnginesSuggestion) {
  struct Case {
    std::string link;
    std::string name;
    std::string_view body;
  };
  const std::vector<Case> cases{
      {"link-download-unnamed", "export", test_platform::kExportBody},
      // The engine suggests the decoded segment.
      {"link-download-space", "rapport final.pdf", test_platform::kFinalReportBody},
  };
  std::size_t count = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.link);
    click(*main_, test.link);
    // Each case adds a start and an end notice, so this case's pair sits at count-2 and count-1.
    // For example, the second case reads alerts[2] and alerts[3] of four.
    count += 2;
    const auto alerts = notices(*main_, count);
    ASSERT_EQ(alerts.size(), count);
    EXPECT_EQ(alerts[count - 2], started(test.name));
    EXPECT_EQ(alerts[count - 1], saved(test.name));
    EXPECT_EQ(content_of(downloads() / test.name), test.body);
  }
}

TEST_F(DownloadTest, BrokenTransferGivesTheFailureNoticeWithTheStartName) {
  click(*main_, "link-download-broken");
  EXPECT_EQ(notices(*main_, 2),
            (nlohmann::json{started("coupe.bin"),
                            notice("error", "Le téléchargement de « coupe.bin » a échoué.")}));
  // The failure notice keeps the name given at the start, and no partial file is left under it.
  EXPECT_FALSE(std::filesystem::exists(downloads() / "coupe.bin"));
}

TEST_F(DownloadTest, NoticesOfAPopupsDownloadShowInThePopup) {
  EXPECT_EQ(js(*main_, "__platform.open('/notara/')"), true);
  webview::Window* popup = wait_window("popup-1");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(wait_platform_page(*popup, "/notara/"));

  click(*popup, "link-download-named");
  EXPECT_EQ(notices(*popup, 2),
            (nlohmann::json{started("compte-rendu.pdf"), saved("compte-rendu.pdf")}));
  // The main window's page got none of the popup's notices.
  EXPECT_EQ(page_alerts(*main_), nlohmann::json::array());
  EXPECT_TRUE(std::filesystem::exists(downloads() / "compte-rendu.pdf"));
}

TEST_F(DownloadTest, SameNameDownloadsStartedTogetherEachGetTheirOwnFile) {
  struct Case {
    const char* name;
    bool one_address;  // else three addresses
  };
  std::size_t count = 0;
  for (const Case& c : {Case{"three addresses", false}, Case{"one address three times", true}}) {
    SCOPED_TRACE(c.name);
    // Clearing Downloads lets each round start with every name free, so both rounds expect
    // seance.pdf, seance (1).pdf and seance (2).pdf.
    std::filesystem::remove_all(downloads());
    // Started in one go; the server answers only once all three were asked
    // for, so that the engine asks for their names back to back.
    for (int n = 1; n <= test_platform::kSameNameCount; ++n) {
      const std::string source = platform_->url("/media/telechargements/meme/" +
                                                (c.one_address ? "ensemble" : std::to_string(n)));
      // The WebKitDownload returned to the test is released at once. The download goes on and is
      // followed only through the page's notices.
      g_object_unref(webkit_web_view_download_uri(native_view(*main_), source.c_str()));
    }
    count += 6;
    const auto all = notices(*main_, count);
    ASSERT_EQ(all.size(), count) << all;
    // Only the last six notices, two per file, belong to this round.
    const std::vector<nlohmann::json> alerts(all.end() - 6, all.end());

    const std::vector<std::string> names{"seance.pdf", "seance (1).pdf", "seance (2).pdf"};
    std::multiset<std::string> bodies;
    // Which start gets which body depends on timing, so bodies and notices are compared as
    // multisets.
    for (const std::string& name : names) bodies.insert(content_of(downloads() / name));
    EXPECT_EQ(bodies, (std::multiset<std::string>{test_platform::same_name_body(1),
                                                  test_platform::same_name_body(2),
                                                  test_platform::same_name_body(3)}));
    // Each file is named by its own start and its own end.
    std::multiset<nlohmann::json> expected;
    for (const std::string& name : names) {
      expected.insert(started(name));
      expected.insert(saved(name));
    }
    EXPECT_EQ(std::multiset<nlohmann::json>(alerts.begin(), alerts.end()), expected);
    // Exactly three entries: no in-progress ".wkdownload" file and no fourth name remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads()),
                            std::filesystem::directory_iterator()),
              3);
  }
}

TEST_F(DownloadTest, ADownloadWhoseNetworkProcessDiesLeavesNothingAndSaysSo) {
  js(*main_, "__platform.follow('/media/telechargements/lent.bin'); true");
  // Waits until the in-progress file has bytes, so the kill lands mid-transfer. With an
  // error_code, file_size returns (uintmax_t)-1 on failure, which is > 0, hence the !error check.
  ASSERT_TRUE(run_until([&] {
    std::error_code error;
    return std::filesystem::file_size(downloads() / "lent.bin.wkdownload", error) > 0 && !error;
  }));
  ASSERT_EQ(notices(*main_, 1), nlohmann::json{started("lent.bin")});

  // The engine's network process, a child of this process, ends at once.
  std::vector<pid_t> network;
  // Each /proc/<pid>/stat starts with pid, (comm), state and parent pid. Entries that aren't
  // processes fail to open, their extraction fails, and they are skipped.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == getpid() &&
        name.starts_with("(WebKitNetwork"))
      network.push_back(std::stoi(pid));
  }
  // Exactly one network process child of this test process is expected. Killing the wrong one, or
  // none, would make the rest meaningless.
  ASSERT_EQ(network.size(), 1u);
  ASSERT_EQ(kill(network[0], SIGKILL), 0);

  // The engine drops the download without a word: the program cleans up
  // and tells the page.
  EXPECT_EQ(notices(*main_, 2),
            (nlohmann::json{started("lent.bin"),
                            notice("error", "Le téléchargement de « lent.bin » a échoué.")}));
  // The in-progress file is removed after the failure, leaving Downloads empty.
  EXPECT_TRUE(run_until([&] { return std::filesystem::is_empty(downloads()); }))
      << "left in Downloads";
}

TEST_F(DownloadTest, NamesLongerThanTheFileSystemAllowsAreShortened) {
  auto repeated = [](std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string path;
    std::string name;
  };
  // Twice each: the numbered copy fits too. 244 bytes at most, characters
  // whole: the engine's file in progress adds ".wkdownload" to 255.
  const std::vector<Case> cases{
      {"/media/telechargements/nom-long", repeated("n", 240) + ".pdf"},
      {"/media/telechargements/nom-long", repeated("n", 236) + " (1).pdf"},
      {"/media/telechargements/nom-accentue", repeated("é", 120) + ".txt"},
      {"/media/telechargements/nom-accentue", repeated("é", 118) + " (1).txt"},
  };
  std::size_t count = 0;
  // Worked sizes. 240 n plus ".pdf" is 244 bytes, and 236 plus " (1).pdf" (8 bytes) is 244. "é" is
  // two bytes in UTF-8: 120×2+4 and 118×2+8 are both 244, with no character cut in half.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    js(*main_, "__platform.follow('" + test.path + "'); true");
    count += 2;
    const auto alerts = notices(*main_, count);
    ASSERT_EQ(alerts.size(), count);
    EXPECT_EQ(alerts[count - 2], started(test.name));
    EXPECT_EQ(alerts[count - 1], saved(test.name));
    EXPECT_EQ(content_of(downloads() / test.name), test_platform::kLongNameBody);
  }
}

TEST_F(DownloadTest, ExportsMadeInThePageAreSavedNeverShown) {
  // A link made and clicked by the page, as its export buttons do.
  auto click_link = [&](std::string_view href, std::optional<std::string_view> download) {
    std::string script =
        "(() => { const a = document.createElement('a'); a.href = " + std::string(href) + ";";
    // An empty `download` still sets the attribute. The last case relies on this and expects the
    // fallback name.
    if (download) script += " a.download = '" + std::string(*download) + "';";
    script += " document.body.append(a); a.click(); a.remove(); return true; })()";
    EXPECT_EQ(js(*main_, script), true);
  };
  auto blob = [](std::string_view body, std::string_view type) {
    return "URL.createObjectURL(new Blob(['" + std::string(body) + "'], {type: '" +
           std::string(type) + "'}))";
  };

  // Shown content without a download attribute is neither shown nor saved.
  click_link("'data:text/html,<p>page</p>'", std::nullopt);
  // These two clicks must give no notice and no file. The later indices assume the count starts at
  // zero, and the final directory count must equal cases.size().
  click_link(blob("<p>page</p>", "text/html"), std::nullopt);

  struct Case {
    std::string href;
    std::optional<std::string_view> download;
    std::string name;
    std::string_view body;
  };
  // The order matters: the names are numbered across cases. The second "export-seance.txt" becomes
  // " (1)", and the fallback name "telechargement-zeva" reaches " (2)" by the last case.
  const std::vector<Case> cases{
      {blob("Ordre du jour", "text/plain"), "export-seance.txt", "export-seance.txt",
       "Ordre du jour"},
      {blob("Relevé", "text/plain"), "export-seance.txt", "export-seance (1).txt", "Relevé"},
      {"'data:text/plain;charset=utf-8,Bonjour%20%C3%A9quipe'", "note.txt", "note.txt",
       "Bonjour équipe"},
      // Without a name: the engine's suggestion when it has one, else ours.
      {"'data:application/octet-stream,brut'", std::nullopt, "telechargement-zeva", "brut"},
      {blob("octets", "application/octet-stream"), std::nullopt, "telechargement-zeva (1)",
       "octets"},
      {blob("vide", "text/plain"), "", "telechargement-zeva (2)", "vide"},
  };
  std::size_t count = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    click_link(test.href, test.download);
    count += 2;
    const auto alerts = notices(*main_, count);
    ASSERT_EQ(alerts.size(), count) << alerts;
    EXPECT_EQ(alerts[count - 2], started(test.name));
    EXPECT_EQ(alerts[count - 1], saved(test.name));
    EXPECT_EQ(content_of(downloads() / test.name), test.body);
  }
  // Downloads holds exactly one file per case, so nothing came from the two shown-content clicks.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads()),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(cases.size()));
  // The clicks never navigated the page, and nothing was handed to the outside opener.
  EXPECT_EQ(js(*main_, "location.pathname"), "/notara/");
  EXPECT_TRUE(opened().empty());
}

}  // namespace
}  // namespace platform_e2e
