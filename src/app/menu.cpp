/*
 * Builds the menu bar and dispatches its item ids. build_menu lays out fixed product, edit, view
 * and window menus around two page submenus taken from kPageSubmenus. Their items carry "page:"
 * plus the page id, with label and accelerator from shell::find_page. on_menu_event reverses this:
 * a "page:" id is looked up again and opened in the platform window, and the other ids lead to the
 * full platform, the server screen, an interactive update check, an engine reload or zoom. Ids
 * given in build_menu and the strings compared in on_menu_event must match, since an unmatched id
 * is silently ignored.
 */
#include "app/menu.h"

#include <array>

#include "app/zoom.h"
#include "config/config.h"
#include "settings/settings.h"
#include "shell/navigation.h"
#include "shell/pages.h"
#include "shell/platform.h"

namespace app {

namespace {

using webview::MenuItem;
using webview::StandardItem;

// The same prefix is used to build page ids and to strip them when dispatching.
constexpr std::string_view kPagePrefix = "page:";

struct PageSubmenu {
  std::string_view title;
  // The array's size is fixed, so a shorter row pads with "". The first empty id ends the row, and
  // later ids are never read.
  std::array<std::string_view, 5> pages;  // empty ids end the row
};

constexpr std::array<PageSubmenu, 2> kPageSubmenus{{
    {"Notara", {"home", "listen", "new", "board", ""}},
    {"Outils", {"folders", "docs", "sheets", "slides", "agenda"}},
}};

// A page id that find_page does not know is skipped, so a submenu can hold fewer items than its
// row lists.
webview::Submenu page_submenu(const PageSubmenu& row) {
  webview::Submenu submenu{std::string(row.title), {}};
  for (std::string_view id : row.pages) {
    if (id.empty()) break;
    const shell::PlatformPage* page = shell::find_page(id);
    if (page == nullptr) continue;
    submenu.items.push_back(MenuItem::action(std::string(kPagePrefix) + std::string(id),
                                             std::string(page->label),
                                             std::string(page->accelerator)));
  }
  return submenu;
}

void open_full_platform(shell::Context& context) {
  const settings::Settings snapshot = settings::settings_snapshot(context.state.settings);
  auto address = settings::active_address(snapshot);
  // With no active server address, the launcher window is shown instead.
  if (!address) {
    shell::show_launcher_window(context, false);
    return;
  }
  // "/dashboard/" is an absolute path, so it replaces any path of the active address: a server
  // configured under "/zeva/" still leads to "/dashboard/".
  auto dashboard = url::Url::parse("/dashboard/", &*address);
  if (!dashboard) {  // "Adresse invalide.", not shown on this path
    shell::show_launcher_window(context, false);
    return;
  }
  // The dashboard opens through open_external rather than in the platform window.
  shell::open_external(context.app, *dashboard);
}

}  // namespace

webview::MenuBar build_menu() {
  webview::MenuBar bar;

  bar.push_back({std::string(config::kProductName),
                 {
                     MenuItem::standard_item(StandardItem::about),
                     MenuItem::action("update", "Rechercher une mise à jour…"),
                     MenuItem::separator(),
                     MenuItem::action("server", "Connexion serveur…", "CmdOrCtrl+,"),
                     MenuItem::separator(),
                     MenuItem::standard_item(StandardItem::print),
                     MenuItem::separator(),
                     MenuItem::standard_item(StandardItem::hide),
                     MenuItem::standard_item(StandardItem::hide_others),
                     MenuItem::separator(),
                     MenuItem::standard_item(StandardItem::quit),
                 }});

  bar.push_back({"Édition",
                 {
                     MenuItem::standard_item(StandardItem::undo),
                     MenuItem::standard_item(StandardItem::redo),
                     MenuItem::separator(),
                     MenuItem::standard_item(StandardItem::cut),
                     MenuItem::standard_item(StandardItem::copy),
                     MenuItem::standard_item(StandardItem::paste),
                     MenuItem::standard_item(StandardItem::select_all),
                     MenuItem::separator(),
                     MenuItem::standard_item(StandardItem::find),
                 }});

  // Only the first submenu, "Notara", gets the full-platform and reload items, after a separator.
  for (size_t i = 0; i < kPageSubmenus.size(); ++i) {
    webview::Submenu submenu = page_submenu(kPageSubmenus[i]);
    if (i == 0) {
      submenu.items.push_back(MenuItem::separator());
      submenu.items.push_back(MenuItem::action("full", "Ouvrir la plateforme ZEVA complète"));
      submenu.items.push_back(MenuItem::action("reload", "Recharger la page", "CmdOrCtrl+R"));
    }
    bar.push_back(std::move(submenu));
  }

  bar.push_back({"Affichage",
                 {
                     MenuItem::action("zoom-in", "Agrandir", "CmdOrCtrl+="),
                     MenuItem::action("zoom-out", "Réduire", "CmdOrCtrl+-"),
                     MenuItem::action("zoom-reset", "Taille réelle", "CmdOrCtrl+0"),
                     MenuItem::separator(),
                     MenuItem::standard_item(StandardItem::fullscreen),
                 }});

  bar.push_back({"Fenêtre",
                 {
                     MenuItem::standard_item(StandardItem::minimize),
                     MenuItem::standard_item(StandardItem::zoom),
                     MenuItem::separator(),
                     MenuItem::standard_item(StandardItem::close_window),
                 }});
  return bar;
}

void on_menu_event(Core& core, std::string_view id) {
  shell::Context& context = core.shell;

  if (id.starts_with(kPagePrefix)) {
    // Strips the five-character prefix, so "page:listen" looks up "listen". An unknown page does
    // nothing, while a page that fails to open falls back to the launcher.
    const shell::PlatformPage* page = shell::find_page(id.substr(kPagePrefix.size()));
    if (page == nullptr) return;
    if (!shell::open_platform_at(context, page->route)) shell::show_launcher_window(context, false);
    return;
  }
  if (id == "full") {
    open_full_platform(context);
  } else if (id == "server") {
    shell::show_launcher_window(context, true);
  } else if (id == "update") {
    // true marks the check as asked for from the menu, not the silent start-up check.
    core.start_update_check(true);
  } else if (id == "reload") {
    // Through the engine, not a page script: a page whose process ended
    // runs no script, and a reload is what brings it back.
    if (webview::Window* main = context.app.window(shell::kMainLabel))
      (void)main->web_view().reload();
  } else if (id == "zoom-in") {
    // Zoom-in applies a positive step, zoom-out the same step negated, and std::nullopt resets to
    // actual size.
    apply_zoom(context, kZoomStep);
  } else if (id == "zoom-out") {
    apply_zoom(context, -kZoomStep);
  } else if (id == "zoom-reset") {
    apply_zoom(context, std::nullopt);
  }
}

}  // namespace app
