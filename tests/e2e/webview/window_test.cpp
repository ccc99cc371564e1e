// Windows and their web views.
#include <gtest/gtest.h>

#include "pages.h"

namespace webview::gtk::testing {
namespace {

using Windows = PagesTest;

// A second window with a taken label fails with a message. After a close, the label is free to use
// again.
TEST_F(Windows, LabelsAreUniqueAndClosedWindowsAreGone) {
  ASSERT_NE(open({.label = "settings", .url = page("sub.html")}), nullptr);
  const auto again = app().create_window({.label = "settings", .url = page("sub.html")});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Une fenêtre « settings » existe déjà.");
  ASSERT_NE(app().window("settings"), nullptr);
  // With no close-request handler set, close removes the window at once; the next line finds
  // nothing.
  ASSERT_TRUE(app().window("settings")->close());
  EXPECT_EQ(app().window("settings"), nullptr);
  EXPECT_TRUE(app().windows().empty());
  // The label is free again.
  EXPECT_TRUE(app().create_window({.label = "settings", .url = page("sub.html")}));
}

TEST_F(Windows, TheCloseRequestHandlerMayRefuse) {
  webview::Window* window = open({.label = "settings", .url = page("sub.html")});
  ASSERT_NE(window, nullptr);
  int asked = 0;
  bool allow = false;
  window->on_close_request([&] {
    ++asked;
    return allow;
  });
  // As the user: a delete event from the window system.
  gtk_window_close(native_window(*window));
  ASSERT_TRUE(run_until([&] { return asked == 1; }));
  // Pending GUI events are flushed, so a late close would have happened before the checks below.
  ASSERT_TRUE(flush_gui(app()));
  ASSERT_EQ(app().window("settings"), window);
  EXPECT_EQ(window->is_visible(), true);
  // Through the seam.
  EXPECT_TRUE(window->close());
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(app().window("settings"), window);

  allow = true;
  gtk_window_close(native_window(*window));
  // The close finishes through the event loop, so the test waits for the window to be gone.
  ASSERT_TRUE(run_until([&] { return app().window("settings") == nullptr; }));
  EXPECT_EQ(asked, 3);
}

TEST_F(Windows, SizesTitleVisibilityAndAttention) {
  webview::Window* window = open({.label = "main",
                                  .title = "ZEVA Notara",
                                  .url = page("sub.html"),
                                  .inner = {700, 500},
                                  .min_inner = {400, 300}});
  ASSERT_NE(window, nullptr);
  // A missing scale turns into 0 and fails the check below.
  const double scale = window->scale_factor().value_or(0);
  EXPECT_GE(scale, 1.0);
  ASSERT_TRUE(run_until([&] {
    // Physical size is the logical inner size times the scale: at scale 2, 700x500 becomes
    // 1400x1000.
    return window->inner_size_physical() == webview::Size{700 * scale, 500 * scale};
  })) << window->inner_size_physical()->width
      << "x" << window->inner_size_physical()->height;
  EXPECT_EQ(window->is_maximized(), false);
  EXPECT_EQ(window->is_minimized(), false);

  EXPECT_EQ(window->title(), "ZEVA Notara");
  ASSERT_TRUE(window->set_title("(3) Agenda — ZEVA Notara"));
  EXPECT_EQ(window->title(), "(3) Agenda — ZEVA Notara");
  EXPECT_STREQ(gtk_window_get_title(native_window(*window)), "(3) Agenda — ZEVA Notara");

  ASSERT_TRUE(window->request_attention(webview::AttentionKind::informational));
  // An informational request shows up as GTK's urgency hint.
  EXPECT_TRUE(gtk_window_get_urgency_hint(native_window(*window)));

  ASSERT_TRUE(window->hide());
  EXPECT_EQ(window->is_visible(), false);
  ASSERT_TRUE(window->show());
  EXPECT_EQ(window->is_visible(), true);
  ASSERT_TRUE(window->unminimize());
  ASSERT_TRUE(window->focus());
}

TEST_F(Windows, WebViewsEvaluateZoomReloadAndRunInitScripts) {
  webview::Window* window = open({
      .label = "main",
      .url = page("frames.html"),
      .init_scripts = {"window.__init = document.readyState + ':' + document.scripts.length;"},
  });
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  // Document start, before the page's own content; top frame only.
  EXPECT_EQ(eval_json(view, "window.__init"), "loading:0");
  ASSERT_TRUE(run_until([&] {
    return eval_json(view, "document.getElementById('allowed').contentDocument?.readyState") ==
           "complete";
  }));
  // undefined in the sub-frame shows that init scripts run in the top frame only.
  EXPECT_EQ(eval_json(view, "typeof document.getElementById('allowed').contentWindow.__init"),
            "undefined");

  // Objects come back as JSON; the engine does not keep their key order.
  EXPECT_EQ(eval_json(view, "({a: [1, 'b'], c: null})"),
            (nlohmann::json{{"a", {1, "b"}}, {"c", nullptr}}));
  // eval returns raw JSON text, and undefined comes back as "null".
  EXPECT_EQ(eval(view, "undefined"), "null");
  // A thrown error gives an error result that carries the message.
  const auto error = eval(view, "throw new Error('échec voulu')");
  ASSERT_FALSE(error);
  EXPECT_NE(error.error().find("échec voulu"), std::string::npos) << error.error();

  ASSERT_TRUE(view.set_zoom(1.5));
  EXPECT_DOUBLE_EQ(view.zoom(), 1.5);
  // A zoom of 0 or NaN is refused.
  EXPECT_FALSE(view.set_zoom(0));
  EXPECT_FALSE(view.set_zoom(std::nan("")));

  eval(view, "window.__marker = 1; true");
  ASSERT_TRUE(view.reload());
  // The marker is gone once the reload has made a new document.
  ASSERT_TRUE(run_until([&] { return eval_json(view, "window.__marker === undefined") == true; }));
  EXPECT_EQ(view.current_url(), page("frames.html"));
  // The view points back to the window that owns it.
  EXPECT_EQ(&view.window(), window);
}

}  // namespace
}  // namespace webview::gtk::testing
