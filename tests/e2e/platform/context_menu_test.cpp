// The engine's own page menu in the real engine: opened by a right click on
// an element of a platform page, read in the menu signal, never shown.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "mouse.h"

using webview::gtk::testing::await_promise;
using webview::gtk::testing::native_view;
using webview::gtk::testing::right_click;

namespace platform_e2e {
namespace {

// The top-level items of one context menu, as stock actions, plus the link and image URIs the hit
// test reported under the pointer. Each URI is an empty string when the hit test had none, and
// contains() is a linear scan of the top level only.
struct Menu {
  std::vector<WebKitContextMenuAction> actions;  // top level, in order
  std::string link;                              // what the click hit
  std::string image;
  bool contains(WebKitContextMenuAction action) const {
    return std::ranges::find(actions, action) != actions.end();
  }
};

// Runs its cases in the main window (main_) of MainWindowTest. configure() adds one more
// certificate that the engine accepts, and menu_on() produces a menu to inspect without ever
// showing it.
class ContextMenuTest : public MainWindowTest {
 protected:
  // The other origin's images load, as a hostile page's would.
  void configure(webview::gtk::Options& options) override {
    options.trusted_certificates.push_back({"127.0.0.1", pki_.server_cert});
  }

  // The menu that a right click in the middle of the element opens.
  std::optional<Menu> menu_on(std::string_view id) {
    // The element is scrolled to the centre of the viewport first, so the returned [x, y] are
    // viewport coordinates that fall inside it even when the page is longer than the window.
    const auto centre =
        js(*main_, "(() => { const e = document.getElementById('" + std::string(id) +
                       "'); e.scrollIntoView({block: 'center'}); const r = "
                       "e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + "
                       "r.height / 2]; })()");
    // Anything but an array from the page yields no menu, and the caller's ASSERT_TRUE(menu) then
    // fails the case.
    if (!centre.is_array()) return std::nullopt;
    std::optional<Menu> seen;
    // The handler is connected for this one click and disconnected before returning. It writes
    // through a pointer to the local `seen`, so leaving it connected would let a later menu write
    // into a dead stack slot.
    const gulong handler = g_signal_connect(
        native_view(*main_), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer data) -> gboolean {
          // A captureless lambda turned into a plain function pointer by unary +, as G_CALLBACK
          // needs. Its only state is the user-data pointer to `seen`.
          auto& seen = *static_cast<std::optional<Menu>*>(data);
          seen.emplace();
          // Only the menu's top level is walked, so actions inside submenus never appear in
          // `actions`.
          for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
            seen->actions.push_back(webkit_context_menu_item_get_stock_action(
                static_cast<WebKitContextMenuItem*>(node->data)));
          }
          const char* link = webkit_hit_test_result_get_link_uri(hit);
          const char* image = webkit_hit_test_result_get_image_uri(hit);
          seen->link = link ? link : "";
          seen->image = image ? image : "";
          // Returning TRUE marks the signal handled, so WebKit does not pop the menu up and no
          // grab is left open for the next click.
          return TRUE;  // never shown
        }),
        &seen);
    right_click(*main_, centre[0].get<double>(), centre[1].get<double>());
    // The wait's result is ignored. If no menu signal arrives, `seen` stays empty and the caller's
    // assertion reports it.
    run_until([&] { return seen.has_value(); });
    g_signal_handler_disconnect(native_view(*main_), handler);
    return seen;
  }
};

TEST_F(ContextMenuTest, SavingAndNewWindowsOnlyForThePlatformsOwnPages) {
  struct Case {
    std::string id;
    bool kept;  // the items that save or open elsewhere
  };
  // Each id names an element of the platform page shown in the main window. Only the first two
  // links are expected to keep the new-window and save items.
  const std::vector<Case> links{
      {"link-notara", true},        {"link-download-named", true}, {"link-other-origin", false},
      {"link-other-scheme", false}, {"link-dashboard", false},     {"link-mailto", false},
      {"link-data", false},
  };
  for (const Case& test : links) {
    SCOPED_TRACE(test.id);
    const auto menu = menu_on(test.id);
    ASSERT_TRUE(menu);
    // The page's href property is the resolved absolute URL, which is the form the hit test
    // reports.
    EXPECT_EQ(menu->link, js(*main_, "document.getElementById('" + test.id + "').href"));
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW), test.kept);
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK), test.kept);
    // What a click does stays: it goes through the navigation policy.
    EXPECT_TRUE(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
    EXPECT_TRUE(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD));
  }

  // None of the right clicks handed anything to the outside opener.
  EXPECT_TRUE(opened().empty());
}

TEST_F(ContextMenuTest, SavingAnImageOnlyForThePlatformsOwnImages) {
  constexpr std::string_view kImage =
      "<svg xmlns='http://www.w3.org/2000/svg' width='80' height='80'>"
      "<rect width='80' height='80' fill='teal'/></svg>";
  // Serves the SVG from the platform itself, so "image-own" is a same-origin image.
  platform_->set_file("/media/logo.svg", std::string(kImage), "image/svg+xml");
  struct Case {
    std::string id;
    std::string src;
    bool kept;
  };
  const std::vector<Case> images{
      {"image-own", "/media/logo.svg", true},
      {"image-other-origin",
       "https://127.0.0.1:" + std::to_string(platform_->port()) + "/media/logo.svg", false},
      {"image-data", "data:image/svg+xml," + std::string(kImage), false},
  };
  // Each image is put at the top of the body and awaited, so the menu is later read over a loaded
  // image. An error event resolves to false and fails at the ASSERT_EQ below.
  for (const Case& test : images) {
    const auto loaded = await_promise(
        main_->web_view(),
        "new Promise(done => { const image = new Image(80, 80); image.id = '" + test.id +
            "'; image.onload = () => done(true); image.onerror = () => done(false); "
            "image.src = " +
            nlohmann::json(test.src).dump() + "; document.body.prepend(image); })");
    ASSERT_TRUE(loaded) << test.id << ": " << loaded.error();
    ASSERT_EQ(*loaded, nlohmann::json(true)) << test.id << " did not load";
  }
  for (const Case& test : images) {
    SCOPED_TRACE(test.id);
    const auto menu = menu_on(test.id);
    ASSERT_TRUE(menu);
    // The src property is absolute, so the relative "/media/logo.svg" is compared as a full URL on
    // the platform's origin.
    EXPECT_EQ(menu->image, js(*main_, "document.getElementById('" + test.id + "').src"));
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK), test.kept);
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW), test.kept);
    // Copying stays: it hands nothing to the engine's saving.
    EXPECT_TRUE(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD));
  }

  EXPECT_TRUE(opened().empty());
}

}  // namespace
}  // namespace platform_e2e
