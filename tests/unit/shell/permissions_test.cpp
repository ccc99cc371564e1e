#include <gtest/gtest.h>

#include "shell/permissions.h"
#include "shell/platform.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using Kind = webview::PermissionKind;

struct PermissionCase {
  std::string name;
  Kind kind;
  std::string origin;  // of the page that asks; empty: an opaque origin
  bool granted;
};

class Permissions : public ShellTest, public ::testing::WithParamInterface<PermissionCase> {};

// Decided by the handler every page window is built with, as the engine's
// requests reach it.
TEST_P(Permissions, GrantOnlyThePlatformsOwnWorkToItsServer) {
  const PermissionCase& c = GetParam();
  const webview::WindowSpec spec =
      build_page_window(context, "main", std::string(kServer) + "notara/", origin_of(kServer));
  ASSERT_TRUE(spec.page && spec.page->permission);
  const webview::PermissionRequest request{
      c.kind, c.origin.empty() ? url::Origin::opaque() : origin_of(c.origin)};
  EXPECT_EQ(spec.page->permission(request), c.granted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Permissions,
    ::testing::Values(
        // The server's own pages: listening, choosing the microphone, pasting.
        PermissionCase{"Microphone", Kind::microphone, "https://notes.example.org/notara/", true},
        PermissionCase{"DeviceList", Kind::device_list, "https://notes.example.org/", true},
        PermissionCase{"ClipboardRead", Kind::clipboard_read, "https://notes.example.org/", true},
        // Never needed, even by the server.
        PermissionCase{"Camera", Kind::camera, "https://notes.example.org/", false},
        PermissionCase{"Screen", Kind::screen, "https://notes.example.org/", false},
        PermissionCase{"Geolocation", Kind::geolocation, "https://notes.example.org/", false},
        PermissionCase{"Notifications", Kind::notifications, "https://notes.example.org/", false},
        PermissionCase{"Other", Kind::other, "https://notes.example.org/", false},
        // Another origin is refused whatever it asks: host, port, scheme.
        PermissionCase{"OtherHost", Kind::microphone, "https://evil.example.org/", false},
        PermissionCase{"OtherPort", Kind::microphone, "https://notes.example.org:8443/", false},
        PermissionCase{"OtherScheme", Kind::microphone, "http://notes.example.org/", false},
        PermissionCase{"OtherOriginClipboard", Kind::clipboard_read, "https://evil.example.org/",
                       false},
        PermissionCase{"OtherOriginDevices", Kind::device_list, "https://evil.example.org/", false},
        PermissionCase{"OpaqueOrigin", Kind::microphone, "", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ShellTest, AWindowOfNoServerGrantsNothing) {
  // "main" before any server's page: its server origin is opaque.
  EXPECT_FALSE(
      on_platform_permission(url::Origin::opaque(), {Kind::microphone, url::Origin::opaque()}));
}

TEST_F(ShellTest, TheWindowSaysWhileItsMicrophoneListens) {
  webview::WindowSpec spec =
      build_page_window(context, "main", std::string(kServer) + "notara/", origin_of(kServer));
  auto handlers = *spec.page;
  spec.title = "ZEVA Notara";
  auto& window = **app.create_window(std::move(spec));
  auto& fake = *app.fake_window("main");

  using webview::Microphone;
  handlers.capture_changed(window, Microphone::active);
  EXPECT_EQ(fake.title_note, "Micro actif");
  EXPECT_EQ(window.title(), "ZEVA Notara") << "the page's title is left alone";
  handlers.capture_changed(window, Microphone::off);
  EXPECT_EQ(fake.title_note, "");
  handlers.capture_changed(window, Microphone::active);
  handlers.capture_changed(window, Microphone::lost);
  EXPECT_EQ(fake.title_note, "Micro perdu");
  handlers.capture_changed(window, Microphone::active);
  EXPECT_EQ(fake.title_note, "Micro actif");

  fake.fail_ops = true;  // a window going away: nothing to report
  handlers.capture_changed(window, Microphone::active);
}

}  // namespace
}  // namespace shell::testing
