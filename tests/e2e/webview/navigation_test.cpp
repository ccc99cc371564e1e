// Navigation and new-window decisions of the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pages.h"

namespace webview::gtk::testing {
namespace {

using Navigation = PagesTest;

// Linear search with std::ranges::find, so it returns false on an empty list; the tests use it as
// a run_until predicate to wait for a URL to be seen.
bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::ranges::find(list, value) != list.end();
}

// The handler records each URL before it decides, so refused addresses show up in seen too.
// Returning false for refused.html blocks that one frame, and every other load is allowed.
TEST_F(Navigation, TheFirstLoadAndSubFrameLoadsReachTheHandler) {
  std::vector<std::string> seen;
  webview::Window* window = open({
      .label = "main",
      .url = page("frames.html"),
      .navigation =
          [&](const url::Url& url, webview::Frame, webview::Started) {
            seen.push_back(url.href());
            return url.href() != page("refused.html");
          },
  });
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  // Waiting for refused.html works because the handler has been asked about it, even though the
  // load was then refused.
  ASSERT_TRUE(run_until([&] { return contains(seen, page("refused.html")); }));
  // The page's own load is the first call, before any of its sub-frames.
  EXPECT_EQ(seen.front(), page("frames.html"));
  EXPECT_TRUE(contains(seen, page("sub.html")));
  // The allowed sub-frame loaded; the refused one stayed empty.
  EXPECT_TRUE(run_until([&] {
    return eval_json(view,
                     "document.getElementById('allowed').contentDocument?.getElementById("
                     "'sub') != null") == true;
  }));
  // If the frame has no document, the ?. gives undefined, and undefined == null is true in
  // JavaScript, so an empty frame passes as well.
  EXPECT_EQ(eval_json(view,
                      "document.getElementById('refused').contentDocument?."
                      "getElementById('sub') == null"),
            true);
}

TEST_F(Navigation, ARefusedNavigationKeepsThePage) {
  std::vector<std::string> seen;
  webview::Window* window = open({
      .label = "main",
      .url = page("sub.html"),
      .navigation =
          [&](const url::Url& url, webview::Frame, webview::Started) {
            seen.push_back(url.href());
            return url.path() != "/index.html";
          },
  });
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  // The marker lives only on the current document, so reading 42 afterwards shows the document was
  // not replaced.
  eval(view, "window.__marker = 42; location.href = 'index.html'; true");
  ASSERT_TRUE(run_until([&] { return contains(seen, page("index.html")); }));
  ASSERT_TRUE(settle(*window));
  EXPECT_EQ(view.current_url(), page("sub.html"));
  EXPECT_EQ(eval_json(view, "window.__marker"), 42);

  // Unparsable addresses never reach the handler and are refused.
  const auto before = seen.size();
  // The space inside the host makes this address unparsable; seen keeps the same size, so the
  // handler is never called.
  eval(view, "location.href = 'http://exa mple.com/'; true");
  ASSERT_TRUE(settle(*window));
  EXPECT_EQ(seen.size(), before);
  EXPECT_EQ(view.current_url(), page("sub.html"));
}

TEST_F(Navigation, NewWindowRequestsReachTheHandlerAndTheEngineGetsNoWindow) {
  std::vector<std::string> requested;
  webview::PageHandlers handlers;
  // The handler returns nothing, so the test can only check that no window appears: the window
  // count stays at one.
  handlers.new_window = [&](const url::Url& url, webview::Started) {
    requested.push_back(url.href());
  };
  webview::Window* window = open({
      .label = "main",
      .url = page("popup.html"),
      .page = handlers,
  });
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  // window.open without a user gesture, at load.
  ASSERT_TRUE(run_until([&] { return contains(requested, page("sub.html#script")); }));
  EXPECT_EQ(eval_json(view, "window.__openedIsNull"), true);
  // A link with a new-window target.
  eval(view, "document.getElementById('blank').click(); true");
  ASSERT_TRUE(run_until([&] { return contains(requested, page("sub.html#link")); }));
  ASSERT_TRUE(settle(*window));
  // Exactly two requests, so neither was reported twice.
  EXPECT_EQ(requested.size(), 2u);
  EXPECT_EQ(app().windows().size(), 1u);
  // GTK's own window list is counted as well as the app's list, so a native window the app does
  // not track would still be caught.
  EXPECT_EQ(gtk_application_get_windows(app().application()) != nullptr, true);
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app().application())), 1u);
}

}  // namespace
}  // namespace webview::gtk::testing
