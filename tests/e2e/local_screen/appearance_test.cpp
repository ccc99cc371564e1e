// The launcher follows the desktop's appearance as the settings portal
// publishes it (a stand-in portal on the private session bus): the colour
// scheme and the contrast, read at start and followed live.
#include <gtest/gtest.h>

#include <memory>

#include "screen_fixture.h"
#include "settings_portal.h"

namespace screen_test {
namespace {

using webview::gtk::testing::run_until;
using webview::gtk::testing::SettingsPortal;

constexpr std::string_view kDark = "matchMedia('(prefers-color-scheme: dark)').matches";
constexpr std::string_view kLightBackground = "rgb(245, 247, 250)";
constexpr std::string_view kDarkBackground = "rgb(15, 17, 26)";

void gtk_prefers_dark(bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

class Appearance : public ScreenTest {
 protected:
  void TearDown() override {
    ScreenTest::TearDown();
    gtk_prefers_dark(false);
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita", nullptr);
  }

  std::unique_ptr<SettingsPortal> portal(std::map<std::string, std::uint32_t> values) {
    auto portal = std::make_unique<SettingsPortal>(std::move(values));
    EXPECT_TRUE(run_until([&] { return portal->owned(); }));
    return portal;
  }

  // The page's scheme and the background its style sheet gives it.
  void expect_scheme(bool dark) {
    EXPECT_TRUE(wait_for(std::string(kDark) + (dark ? " === true" : " === false")))
        << (dark ? "dark" : "light") << " expected";
    EXPECT_EQ(js("getComputedStyle(document.body).backgroundColor"),
              dark ? kDarkBackground : kLightBackground);
  }
};

TEST_F(Appearance, TheLauncherTurnsDarkAndBackAsTheDesktopSays) {
  auto desktop = portal({{"color-scheme", 0}});
  start();
  expect_scheme(false);
  ASSERT_TRUE(run_until([&] { return desktop->reads() > 0; }));

  const struct {
    std::uint32_t value;
    bool dark;
  } steps[] = {{1, true}, {2, false}, {1, true}, {0, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    desktop->set("color-scheme", step.value);
    expect_scheme(step.dark);
  }
}

TEST_F(Appearance, TheDesktopsChoiceIsReadAtStartAndGivenBackWhenThePortalGoes) {
  auto desktop = portal({{"color-scheme", 1}});
  start();
  expect_scheme(true);
  desktop.reset();
  expect_scheme(false);
}

TEST_F(Appearance, NoPreferenceLeavesGtksOwnChoice) {
  auto desktop = portal({{"color-scheme", 0}});
  start([] { gtk_prefers_dark(true); });
  ASSERT_TRUE(run_until([&] { return desktop->reads() > 0; }));
  expect_scheme(true);
  desktop->set("color-scheme", 2);
  expect_scheme(false);
  desktop->set("color-scheme", 0);
  expect_scheme(true);
}

TEST_F(Appearance, HighContrastFromThePortalOrGtksThemeReachesTheLauncher) {
  constexpr std::string_view kHigh = "document.documentElement.hasAttribute('data-high-contrast')";
  constexpr std::string_view kMuted =
      "getComputedStyle(document.documentElement).getPropertyValue('--text-muted').trim()";
  auto desktop = portal({{"contrast", 1}});
  start();
  EXPECT_TRUE(wait_for(std::string(kHigh) + " === true"));
  EXPECT_EQ(js(std::string(kMuted)), "#4a5268");

  desktop->set("contrast", 0);
  EXPECT_TRUE(wait_for(std::string(kHigh) + " === false"));
  EXPECT_EQ(js(std::string(kMuted)), "#6e7891");

  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "HighContrast", nullptr);
  EXPECT_TRUE(wait_for(std::string(kHigh) + " === true"));
  // Also for a page loaded after the change.
  js("location.reload(); true");
  EXPECT_TRUE(wait_for("document.readyState === 'complete' && " + std::string(kHigh)));
}

}  // namespace
}  // namespace screen_test
