// The engine's own page menu in the real engine: opened by a right click on
// an element of a platform page, read in the menu signal, never shown.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "mouse.h"

using webview::gtk::testing::native_view;
using webview::gtk::testing::right_click;

namespace platform_e2e {
namespace {

// A 1×1 PNG.
constexpr unsigned char kPoint[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x50, 0x48, 0x58, 0x00, 0x00, 0x01, 0xc4, 0x01, 0x21, 0x62, 0x5f, 0x8a,
    0xfd, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

struct Menu {
  std::vector<WebKitContextMenuAction> actions;  // top level, in order
  std::string link;                              // what the click hit
  std::string image;
  bool contains(WebKitContextMenuAction action) const {
    return std::ranges::find(actions, action) != actions.end();
  }
};

class ContextMenuTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    if (HasFatalFailure()) return;
    platform_->set_file("/static/point.png",
                        std::string(reinterpret_cast<const char*>(kPoint), sizeof kPoint),
                        "image/png");
    main_ = open_main();
    ASSERT_NE(main_, nullptr);
    const std::string other = "https://127.0.0.1:" + std::to_string(platform_->port());
    // Images of the server and of another origin, large enough to be hit.
    ASSERT_EQ(js(*main_,
                 "(() => { for (const [id, src] of [['image-here', '/static/point.png'],"
                 " ['image-other', '" +
                     other +
                     "/static/point.png']]) {"
                     " const img = document.createElement('img'); img.id = id;"
                     " img.src = src; img.width = 60; img.height = 60;"
                     " document.body.prepend(img); } return true; })()"),
              true);
    ASSERT_TRUE(run_until([&] {
      return js(*main_, "[...document.images].every(i => i.complete && i.naturalWidth > 0)") ==
             true;
    }));
  }

  // The menu that a right click in the middle of the element opens.
  std::optional<Menu> menu_on(std::string_view id) {
    const auto centre =
        js(*main_, "(() => { const e = document.getElementById('" + std::string(id) +
                       "'); e.scrollIntoView({block: 'center'}); const r = "
                       "e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + "
                       "r.height / 2]; })()");
    if (!centre.is_array()) return std::nullopt;
    std::optional<Menu> seen;
    const gulong handler = g_signal_connect(
        native_view(*main_), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer data) -> gboolean {
          auto& seen = *static_cast<std::optional<Menu>*>(data);
          seen.emplace();
          for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
            seen->actions.push_back(webkit_context_menu_item_get_stock_action(
                static_cast<WebKitContextMenuItem*>(node->data)));
          }
          const char* link = webkit_hit_test_result_get_link_uri(hit);
          const char* image = webkit_hit_test_result_get_image_uri(hit);
          seen->link = link ? link : "";
          seen->image = image ? image : "";
          return TRUE;  // never shown
        }),
        &seen);
    right_click(*main_, centre[0].get<double>(), centre[1].get<double>());
    run_until([&] { return seen.has_value(); });
    g_signal_handler_disconnect(native_view(*main_), handler);
    return seen;
  }

  webview::Window* main_ = nullptr;
};

TEST_F(ContextMenuTest, SavingAndNewWindowsOnlyForThePlatformsOwnPages) {
  struct Case {
    std::string id;
    bool kept;  // the items that save or open elsewhere
  };
  const std::vector<Case> links{
      {"link-notara", true},        {"link-download-named", true}, {"link-other-origin", false},
      {"link-other-scheme", false}, {"link-dashboard", false},     {"link-mailto", false},
      {"link-data", false},
  };
  for (const Case& test : links) {
    SCOPED_TRACE(test.id);
    const auto menu = menu_on(test.id);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->link, js(*main_, "document.getElementById('" + test.id + "').href"));
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW), test.kept);
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK), test.kept);
    // What a click does stays: it goes through the navigation policy.
    EXPECT_TRUE(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
    EXPECT_TRUE(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD));
  }

  const std::vector<Case> images{{"image-here", true}, {"image-other", false}};
  for (const Case& test : images) {
    SCOPED_TRACE(test.id);
    const auto menu = menu_on(test.id);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->image, js(*main_, "document.getElementById('" + test.id + "').src"));
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW), test.kept);
    EXPECT_EQ(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK), test.kept);
    EXPECT_TRUE(menu->contains(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD));
    // No separator is left at an end or doubled.
    ASSERT_FALSE(menu->actions.empty());
    EXPECT_NE(menu->actions.front(), WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION);
    EXPECT_NE(menu->actions.back(), WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION);
    EXPECT_EQ(std::ranges::adjacent_find(menu->actions,
                                         [](auto a, auto b) {
                                           return a == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION &&
                                                  b == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
                                         }),
              menu->actions.end());
  }
  EXPECT_TRUE(opened().empty());
}

}  // namespace
}  // namespace platform_e2e
