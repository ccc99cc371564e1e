// Page handlers fed by the engine: title changes and downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "local_server.h"
#include "pages.h"

namespace webview::gtk::testing {
namespace {

// Body served for the PDF route, compared later with the saved file.
constexpr std::string_view kPdf = "%PDF-1.4 rapport";

// Three routes: an HTML page titled Agenda, a PDF attachment, and an attachment whose suggested
// name climbs out with "../".
void serve_files(httplib::Server& server) {
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>Agenda</title><p>page</p>", "text/html");
  });
  server.Get("/files/rapport.final.pdf", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"rapport.final.pdf\"");
    res.set_content(std::string(kPdf), "application/pdf");
  });
  server.Get("/files/evil", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"../../evil.txt\"");
    res.set_content("evil", "text/plain");
  });
}

// One record per handler call. A start records the proposed path and leaves ok empty; a finish
// stores the window's label in destination and sets ok.
struct DownloadEvent {
  std::string url;
  std::string destination;  // start: the proposal
  std::optional<bool> ok;   // end
};

class PageHandlersTest : public PagesTest {
 protected:
  webview::PageHandlers handlers() {
    webview::PageHandlers page;
    page.title_changed = [this](webview::Window& window, std::string_view title) {
      titles_.push_back(window.label() + ":" + std::string(title));
    };
    page.download_started = [this](webview::WebView&, webview::DownloadId, const url::Url& url,
                                   std::string proposed) {
      events_.push_back({url.href(), proposed, std::nullopt});
      // The returned path decides where the file is written.
      return destination_ ? *destination_ : proposed;
    };
    page.download_finished = [this](webview::WebView& view, webview::DownloadId,
                                    const url::Url& url, bool ok) {
      events_.push_back({url.href(), view.window().label(), ok});
    };
    return page;
  }

  std::vector<std::string> titles_;
  std::vector<DownloadEvent> events_;
  std::optional<std::string> destination_;  // replaces the proposal when set
};

TEST_F(PageHandlersTest, TitleChangesReachTheHandler) {
  LocalServer server(serve_files);
  webview::Window* window = open({.label = "main", .url = server.url("/page"), .page = handlers()});
  ASSERT_NE(window, nullptr);
  // The first title arrives as the page loads.
  ASSERT_TRUE(run_until([&] { return !titles_.empty(); }));
  EXPECT_EQ(titles_.back(), "main:Agenda");
  eval(window->web_view(), "document.title = '(3) Agenda'; true");
  ASSERT_TRUE(run_until([&] { return titles_.back() == "main:(3) Agenda"; }));
}

TEST_F(PageHandlersTest, DownloadsLandInTheDownloadsFolderUnderAFreeName) {
  LocalServer server(serve_files);
  const auto downloads = *options_.downloads_dir;
  std::filesystem::create_directories(downloads);
  // An existing file with the suggested name forces a free name. The number goes before the first
  // dot, so ".final.pdf" is kept: "rapport (1).final.pdf".
  std::ofstream(downloads / "rapport.final.pdf") << "ancien";

  webview::Window* window = open({.label = "main", .url = server.url("/page"), .page = handlers()});
  ASSERT_NE(window, nullptr);
  const std::string file_url = server.url("/files/rapport.final.pdf");
  eval(window->web_view(), "location.href = '/files/rapport.final.pdf'; true");
  ASSERT_TRUE(run_until([&] { return events_.size() == 2; }));
  EXPECT_EQ(events_[0].url, file_url);
  EXPECT_EQ(events_[0].destination, (downloads / "rapport (1).final.pdf").string());
  // EXPECT_FALSE on the optional passes only when it is empty, meaning a start event carries no
  // outcome.
  EXPECT_FALSE(events_[0].ok);
  EXPECT_EQ(events_[1].url, file_url);
  EXPECT_EQ(events_[1].destination, "main");
  EXPECT_EQ(events_[1].ok, true);
  EXPECT_EQ(test_temp::read_file(downloads / "rapport (1).final.pdf"), kPdf);
  EXPECT_EQ(test_temp::read_file(downloads / "rapport.final.pdf"), "ancien");
  // The page stays where it was.
  EXPECT_EQ(window->web_view().current_url(), server.url("/page"));

  // A suggested name never leaves the folder.
  events_.clear();
  eval(window->web_view(), "location.href = '/files/evil'; true");
  ASSERT_TRUE(run_until([&] { return events_.size() == 2; }));
  // "../../evil.txt" is reduced to its last component inside the downloads folder.
  EXPECT_EQ(events_[0].destination, (downloads / "evil.txt").string());
  EXPECT_EQ(events_[1].ok, true);
}

TEST_F(PageHandlersTest, AFailedDownloadIsReportedOnceAsFailed) {
  LocalServer server(serve_files);
  // A destination that cannot be written: its folder is a plain file.
  std::ofstream(dir_.path() / "fichier") << "x";
  // The parent of this path is a regular file, so the destination cannot be created.
  destination_ = (dir_.path() / "fichier" / "rapport.final.pdf").string();
  webview::Window* window = open({.label = "main", .url = server.url("/page"), .page = handlers()});
  ASSERT_NE(window, nullptr);
  eval(window->web_view(), "location.href = '/files/rapport.final.pdf'; true");
  ASSERT_TRUE(run_until([&] { return events_.size() == 2; }));
  EXPECT_EQ(events_[1].url, server.url("/files/rapport.final.pdf"));
  EXPECT_EQ(events_[1].ok, false);
  // A later download, to the proposed place: once it has ended, nothing is
  // left to say of the first.
  destination_.reset();
  eval(window->web_view(), "location.href = '/files/evil'; true");
  ASSERT_TRUE(run_until([&] {
    return std::ranges::any_of(events_, [&](const DownloadEvent& event) {
      return event.url == server.url("/files/evil") && event.ok.has_value();
    });
  }));
  // Exactly four events: the failed download's start and single end, then the second download's
  // two events.
  EXPECT_EQ(events_.size(), 4u);
  EXPECT_EQ(events_[2].url, server.url("/files/evil"));
  EXPECT_EQ(events_[3].url, server.url("/files/evil"));
  EXPECT_EQ(events_[3].ok, true);
}

TEST_F(PageHandlersTest, ADestinationReachedThroughALinkIsRefused) {
  LocalServer server(serve_files);
  const auto downloads = *options_.downloads_dir;
  std::filesystem::create_directories(downloads);
  const auto victim = dir_.path() / "ailleurs";
  // The handler insists on a destination that something was put in the way of.
  destination_ = (downloads / "rapport.final.pdf").string();
  // Symlinks are planted at both the temporary .wkdownload name and the final name, one per round.
  const std::vector<std::filesystem::path> plants{
      downloads / "rapport.final.pdf.wkdownload",
      downloads / "rapport.final.pdf",
  };
  webview::Window* window = open({.label = "main", .url = server.url("/page"), .page = handlers()});
  ASSERT_NE(window, nullptr);
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.filename());
    // The victim file is rewritten each round, so any write through the link would show.
    std::ofstream(victim) << "intact";
    std::filesystem::create_symlink(victim, plant);
    events_.clear();
    eval(window->web_view(), "location.href = '/files/rapport.final.pdf'; true");
    ASSERT_TRUE(run_until([&] { return events_.size() == 2; }));
    // The download must fail, the link target must keep its content, and the link itself must stay
    // in place.
    EXPECT_EQ(events_[1].ok, false);
    EXPECT_EQ(test_temp::read_file(victim), "intact");
    EXPECT_TRUE(std::filesystem::is_symlink(plant));
    std::filesystem::remove(plant);
  }
}

TEST_F(PageHandlersTest, RemotePagesInABridgeWindowGetNoBridge) {
  LocalServer server(serve_files);
  webview::Window* window =
      open({.label = "settings", .url = server.url("/page"), .command_bridge = true});
  ASSERT_NE(window, nullptr);
  // A remote page loaded in a window with command_bridge still gets no __ZEVA__ object.
  EXPECT_EQ(eval_json(window->web_view(), "typeof window.__ZEVA__"), "undefined");
}

}  // namespace
}  // namespace webview::gtk::testing
