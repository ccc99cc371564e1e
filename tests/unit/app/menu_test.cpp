// The menu bar, its item handler and the zoom of the platform pages.
#include "app/menu.h"

#include <gtest/gtest.h>

#include "app/zoom.h"
#include "fixture.h"

namespace {

using app_test::CoreFixture;
using app_test::kRefresh;
using app_test::kServerDrawer;

// One comparable string per item: "---" for a separator, id|label|accelerator for an action (a
// trailing '|' means no shortcut), <name> for a standard item. "?" appears only for a kind or
// standard value not listed.
std::string describe(const webview::MenuItem& item) {
  using Kind = webview::MenuItem::Kind;
  using S = webview::StandardItem;
  switch (item.kind) {
    case Kind::separator:
      return "---";
    case Kind::action:
      return item.id + "|" + item.label + "|" + item.accelerator;
    case Kind::standard:
      switch (item.standard) {
        case S::about:
          return "<about>";
        case S::hide:
          return "<hide>";
        case S::hide_others:
          return "<hide_others>";
        case S::quit:
          return "<quit>";
        case S::undo:
          return "<undo>";
        case S::redo:
          return "<redo>";
        case S::cut:
          return "<cut>";
        case S::copy:
          return "<copy>";
        case S::paste:
          return "<paste>";
        case S::select_all:
          return "<select_all>";
        case S::fullscreen:
          return "<fullscreen>";
        case S::minimize:
          return "<minimize>";
        case S::zoom:
          return "<zoom>";
        case S::close_window:
          return "<close_window>";
        case S::find:
          return "<find>";
        case S::print:
          return "<print>";
      }
  }
  return "?";
}

// Checks the six submenu titles in order and every item within each, compared through describe.
TEST(Menu, SixSubmenusInOrder) {
  const webview::MenuBar bar = app::build_menu();
  using Items = std::vector<std::string>;
  const std::vector<std::pair<std::string, Items>> expected{
      {"ZEVA Notara",
       {"<about>", "update|Rechercher une mise à jour…|", "---",
        "server|Connexion serveur…|CmdOrCtrl+,", "---", "<print>", "---", "<hide>", "<hide_others>",
        "---", "<quit>"}},
      {"Édition",
       {"<undo>", "<redo>", "---", "<cut>", "<copy>", "<paste>", "<select_all>", "---", "<find>"}},
      {"Notara",
       {"page:home|Mes séances|CmdOrCtrl+Shift+H",
        "page:listen|Écouter maintenant|CmdOrCtrl+Shift+L",
        "page:new|Nouvelle séance|CmdOrCtrl+Shift+N",
        "page:board|Suivi des recommandations|CmdOrCtrl+Shift+S", "---",
        "full|Ouvrir la plateforme ZEVA complète|", "reload|Recharger la page|CmdOrCtrl+R"}},
      {"Outils",
       {"page:folders|Dossiers des séances (Cloud)|CmdOrCtrl+Shift+F", "page:docs|ZEVA Docx|",
        "page:sheets|ZEVA Tableur|", "page:slides|ZEVA Slider|", "page:agenda|Agenda|"}},
      {"Affichage",
       {"zoom-in|Agrandir|CmdOrCtrl+=", "zoom-out|Réduire|CmdOrCtrl+-",
        "zoom-reset|Taille réelle|CmdOrCtrl+0", "---", "<fullscreen>"}},
      {"Fenêtre", {"<minimize>", "<zoom>", "---", "<close_window>"}},
  };

  // ASSERT stops the test before indexing expected when the counts differ.
  ASSERT_EQ(bar.size(), expected.size());
  for (size_t i = 0; i < bar.size(); ++i) {
    EXPECT_EQ(bar[i].title, expected[i].first);
    Items items;
    for (const auto& item : bar[i].items) items.push_back(describe(item));
    EXPECT_EQ(items, expected[i].second) << bar[i].title;
  }
}

// ---- Page items ----

struct PageCase {
  std::string id;
  std::string loaded;
};

class MenuPage : public testing::TestWithParam<PageCase> {};

// Each page id opens "main" at the server route with zeva_app=notara appended after any existing
// query, as page:listen shows, and hides the launcher.
TEST_P(MenuPage, OpensThePlatformAtTheRoute) {
  CoreFixture f(app_test::with_server());
  fake::FakeWindow& local = f.open_local();

  app::on_menu_event(*f.core, GetParam().id);

  fake::FakeWindow* main = f.app.fake_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->spec.url, GetParam().loaded);
  EXPECT_FALSE(local.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MenuPage,
    testing::Values(
        PageCase{"page:home", "https://notes.example.org/notara/?zeva_app=notara"},
        PageCase{"page:listen", "https://notes.example.org/notara/?ecouter=1&zeva_app=notara"},
        PageCase{"page:agenda", "https://notes.example.org/agenda/?zeva_app=notara"},
        PageCase{"page:docs", "https://notes.example.org/bureau/app/docx/?zeva_app=notara"}));

// Without a server, a page item creates no window; the launcher is restored by unminimize, show
// and focus, then refreshed.
TEST(MenuEvent, PageWithoutServerBringsTheLocalWindowForward) {
  CoreFixture f;
  fake::FakeWindow& local = f.open_local();
  local.visible = false;

  app::on_menu_event(*f.core, "page:new");

  EXPECT_EQ(f.app.fake_window("main"), nullptr);
  EXPECT_EQ(local.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_EQ(local.view.scripts, std::vector<std::string>{std::string(kRefresh)});
}

// A "main" showing another origin is not navigated; only the launcher is refreshed.
TEST(MenuEvent, PageOfAnotherServerBringsTheLocalWindowForward) {
  CoreFixture f(app_test::with_server());
  fake::FakeWindow& local = f.open_local();
  fake::FakeWindow& main = f.open_window("main", "https://other.example/notara/");

  app::on_menu_event(*f.core, "page:home");

  EXPECT_TRUE(main.view.loads.empty());
  EXPECT_EQ(local.view.scripts, std::vector<std::string>{std::string(kRefresh)});
}

// Ids must match exactly. Empty, unknown, case-changed, bare-prefix and standard-item ids do
// nothing: no window besides the launcher, and no call, script or update check.
TEST(MenuEvent, ItemsWithoutEffect) {
  for (std::string_view id : {"page:", "page:Home", "page:nothing", "about", "", "zoom"}) {
    CoreFixture f(app_test::with_server());
    fake::FakeWindow& local = f.open_local();

    app::on_menu_event(*f.core, id);

    EXPECT_EQ(f.app.created_labels, std::vector<std::string>{"settings"}) << id;
    EXPECT_TRUE(local.calls.empty()) << id;
    EXPECT_TRUE(local.view.scripts.empty()) << id;
    EXPECT_TRUE(f.update_checks.empty()) << id;
  }
}

// ---- Other items ----

TEST(MenuEvent, FullOpensTheDashboardInTheBrowser) {
  // The port is kept and the path replaced by /dashboard/; the URL goes to xdg-open as a separate
  // process, not into a window.
  CoreFixture f(app_test::with_server("https://notes.example.org:8443/"));
  fake::FakeWindow& local = f.open_local();

  app::on_menu_event(*f.core, "full");

  ASSERT_EQ(f.app.processes.size(), 1u);
  EXPECT_EQ(f.app.processes[0],
            (std::vector<std::string>{"xdg-open", "https://notes.example.org:8443/dashboard/"}));
  EXPECT_TRUE(local.calls.empty());
  EXPECT_EQ(f.app.created_labels, std::vector<std::string>{"settings"});
}

TEST(MenuEvent, FullWithoutServerBringsTheLocalWindowForward) {
  CoreFixture f;
  fake::FakeWindow& local = f.open_local();

  app::on_menu_event(*f.core, "full");

  EXPECT_TRUE(f.app.processes.empty());
  EXPECT_EQ(local.view.scripts, std::vector<std::string>{std::string(kRefresh)});
}

// A hidden launcher is shown and receives only the drawer script, not the refresh script.
TEST(MenuEvent, ServerOpensTheDrawerOfAHiddenLocalWindow) {
  CoreFixture f(app_test::with_server());
  fake::FakeWindow& local = f.open_local();
  local.visible = false;

  app::on_menu_event(*f.core, "server");

  EXPECT_TRUE(local.visible);
  EXPECT_EQ(local.view.scripts, std::vector<std::string>{std::string(kServerDrawer)});
}

// The update callback receives true for a check started from the menu.
TEST(MenuEvent, UpdateStartsAnInteractiveCheck) {
  CoreFixture f;
  app::on_menu_event(*f.core, "update");
  EXPECT_EQ(f.update_checks, std::vector<bool>{true});
}

// First call: with no "main", nothing reloads, neither the popup nor the launcher.
TEST(MenuEvent, ReloadOnlyTheMainWindow) {
  CoreFixture f;
  fake::FakeWindow& local = f.open_local();
  fake::FakeWindow& popup = f.open_window("popup-1", "https://notes.example.org/cloud/");

  app::on_menu_event(*f.core, "reload");  // no platform window: nothing
  EXPECT_EQ(local.view.reloads, 0);

  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");
  app::on_menu_event(*f.core, "reload");

  // The engine reloads, which also revives a page whose process ended; no
  // page script is asked to.
  EXPECT_EQ(main.view.reloads, 1);
  EXPECT_TRUE(main.view.scripts.empty());
  EXPECT_EQ(popup.view.reloads, 0);
  EXPECT_EQ(local.view.reloads, 0);
}

// ---- Zoom ----

std::string alert(std::string_view text) {
  return "window.ZEVAAlerts&&typeof ZEVAAlerts.info==='function'&&ZEVAAlerts.info(\"" +
         std::string(text) + "\");";
}

settings::Settings with_zoom(double zoom) {
  settings::Settings s = app_test::with_server();
  s.window.zoom = zoom;
  return s;
}

// Compares with exact double equality, so each step must give precisely the same double as the
// literals 1.1, 1.2 and 1.3, in memory, on disk and in the view.
TEST(Zoom, ThreeStepsAreExactTenths) {
  CoreFixture f(with_zoom(1.0));
  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");

  const std::vector<std::pair<double, std::string>> expected{
      {1.1, "Zoom : 110 %"}, {1.2, "Zoom : 120 %"}, {1.3, "Zoom : 130 %"}};
  for (const auto& [factor, notice] : expected) {
    app::on_menu_event(*f.core, "zoom-in");
    EXPECT_EQ(f.current().window.zoom, factor);  // exact: no accumulated error
    EXPECT_EQ(settings::load_settings(f.dir.path()).window.zoom, factor);
    EXPECT_EQ(main.view.zoom(), factor);
    EXPECT_EQ(main.view.scripts.back(), alert(notice));
  }
}

struct ZoomCase {
  std::string name;
  double from;
  std::string id;
  double to;
  std::string notice;
};

class ZoomItem : public testing::TestWithParam<ZoomCase> {};

// The factor goes to every platform window, a focused popup included, but never to the launcher;
// the notice goes only to "main", and the file is written even if the factor is unchanged.
TEST_P(ZoomItem, SavesAppliesAndTells) {
  const ZoomCase& c = GetParam();
  CoreFixture f(with_zoom(c.from));
  fake::FakeWindow& local = f.open_local();
  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");
  fake::FakeWindow& popup = f.open_window("popup-3", "https://notes.example.org/cloud/");
  popup.focused = true;  // the notice still goes to "main"

  app::on_menu_event(*f.core, c.id);

  EXPECT_EQ(f.current().window.zoom, c.to);
  EXPECT_EQ(settings::load_settings(f.dir.path()).window.zoom, c.to);  // saved even when unchanged
  EXPECT_EQ(main.view.zoom(), c.to);
  EXPECT_EQ(popup.view.zoom(), c.to);
  EXPECT_EQ(local.view.zoom(), 1.0);  // the local window keeps its own size of text
  EXPECT_EQ(main.view.scripts, std::vector<std::string>{alert(c.notice)});
  EXPECT_TRUE(popup.view.scripts.empty());
  EXPECT_TRUE(local.view.scripts.empty());
}

// Steps are tenths kept within [0.5, 2.0], and off-grid factors land on tenths: 1.26 zoomed in
// gives 1.4, and 0.55 zoomed out gives 0.5, which is also the floor.
INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomItem,
    testing::Values(ZoomCase{"InFromOne", 1.0, "zoom-in", 1.1, "Zoom : 110 %"},
                    ZoomCase{"OutFromOne", 1.0, "zoom-out", 0.9, "Zoom : 90 %"},
                    ZoomCase{"CappedAtTwo", 2.0, "zoom-in", 2.0, "Zoom : 200 %"},
                    ZoomCase{"FlooredAtHalf", 0.5, "zoom-out", 0.5, "Zoom : 50 %"},
                    ZoomCase{"OffGridRoundsToTenths", 1.26, "zoom-in", 1.4, "Zoom : 140 %"},
                    ZoomCase{"OffGridOutRoundsToTenths", 0.55, "zoom-out", 0.5, "Zoom : 50 %"},
                    ZoomCase{"ResetFromAnyFactor", 1.7, "zoom-reset", 1.0, "Zoom : 100 %"},
                    ZoomCase{"ResetAtOne", 1.0, "zoom-reset", 1.0, "Zoom : 100 %"}),
    [](const auto& info) { return info.param.name; });

// Without "main", the factor is still saved and applied to popups, but no notice is shown in any
// window.
TEST(Zoom, WithoutPlatformWindowSavedAndAppliedToPopupsWithoutNotice) {
  CoreFixture f(with_zoom(1.0));
  fake::FakeWindow& popup = f.open_window("popup-1", "https://notes.example.org/cloud/");

  app::on_menu_event(*f.core, "zoom-out");

  EXPECT_EQ(settings::load_settings(f.dir.path()).window.zoom, 0.9);
  EXPECT_EQ(popup.view.zoom(), 0.9);
  EXPECT_TRUE(popup.view.scripts.empty());
}

// popup-1 is created first and refuses the zoom; "main", handled after it, still gets the factor
// and the notice.
TEST(Zoom, AWindowRefusingTheZoomDoesNotStopTheOthers) {
  CoreFixture f(with_zoom(1.0));
  fake::FakeWindow& first = f.open_window("popup-1", "https://notes.example.org/cloud/");
  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");
  first.view.fail_zoom = true;

  app::on_menu_event(*f.core, "zoom-in");

  EXPECT_EQ(main.view.zoom(), 1.1);
  EXPECT_EQ(main.view.scripts, std::vector<std::string>{alert("Zoom : 110 %")});
}

// The save fails because config_dir names a regular file. The factor changes in memory, but
// windows keep 1.0 and no notice appears.
TEST(Zoom, UnsavedFactorStaysInMemoryOnly) {
  CoreFixture f(with_zoom(1.0));
  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");
  // A configuration "directory" that is a file: the save cannot succeed.
  app_test::write_file(f.dir.path() / "file", "x");
  f.state->config_dir = f.dir.path() / "file";

  app::on_menu_event(*f.core, "zoom-in");

  EXPECT_EQ(f.current().window.zoom, 1.1);
  EXPECT_EQ(main.view.zoom(), 1.0);
  EXPECT_TRUE(main.view.scripts.empty());
}

// With the settings lock poisoned, nothing changes: no zoom, no notice, and no settings file is
// created.
TEST(Zoom, BrokenLockChangesNothing) {
  CoreFixture f(with_zoom(1.0));
  fake::FakeWindow& main = f.open_window("main", "https://notes.example.org/notara/");
  f.state->settings.lock()->poison();

  app::on_menu_event(*f.core, "zoom-in");

  EXPECT_EQ(main.view.zoom(), 1.0);
  EXPECT_TRUE(main.view.scripts.empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "desktop-settings.json"));
}

}  // namespace
