// The asset scheme: embedded pages with their content security policy.
#include <gtest/gtest.h>

#include "pages.h"

namespace webview::gtk::testing {
namespace {

using AssetScheme = PagesTest;

// The page must show its own text and run its same-origin script, while its eval and its data-URL
// script stay blocked. The page gathers each refusal in its __violations array.
TEST_F(AssetScheme, ServesEmbeddedPagesUnderTheContentSecurityPolicy) {
  webview::Window* window =
      open({.label = "settings", .title = "Réglages", .url = page("index.html")});
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  EXPECT_EQ(eval_json(view, "document.getElementById('p').textContent"), "Page locale");
  EXPECT_EQ(eval_json(view, "window.__sameOrigin === true"), true);  // script-src 'self'
  EXPECT_EQ(eval_json(view, "window.__evalRan"), false);             // no 'unsafe-eval'
  EXPECT_EQ(eval_json(view, "window.__dataRan === undefined"), true);
  const auto violations = eval_json(view, "window.__violations");
  ASSERT_TRUE(violations.is_array());
  const auto dump = violations.dump();
  // The dump is searched as plain text, so each blocked source only has to appear somewhere in the
  // recorded violations: the data URL and the outside script.
  EXPECT_NE(dump.find("data"), std::string::npos) << dump;
  EXPECT_NE(dump.find("https://example.invalid/x.js"), std::string::npos) << dump;
}

// Files under the page's folder are served with a status and a content type, and anything else
// gets 404.
TEST_F(AssetScheme, AnswersMissingFilesAndEscapesWithNotFound) {
  webview::Window* window = open({.label = "settings", .url = page("index.html")});
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  EXPECT_EQ(await_promise(view, "fetch('main.js').then((r) => r.status)"), 200);
  // The content type carries an explicit UTF-8 charset, not just the bare media type.
  EXPECT_EQ(await_promise(view, "fetch('main.js').then((r) => r.headers.get('content-type'))"),
            "text/javascript; charset=utf-8");
  EXPECT_EQ(await_promise(view, "fetch('missing.js').then((r) => r.status)"), 404);
  // Percent-encoded dot segments aim above the asset root. The scheme must answer 404 instead of
  // resolving them to a file outside it.
  EXPECT_EQ(await_promise(view, "fetch('zeva-local://app/%2e%2e/%2e%2e/x').then((r) => r.status)"),
            404);
}

}  // namespace
}  // namespace webview::gtk::testing
