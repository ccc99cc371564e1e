#include "pages.h"

#include "html.h"

namespace test_platform {

namespace {

// Runs before anything else of the page: what the application published must
// already be there.
constexpr std::string_view kFirstScript = R"js(
window.__log = ["script"];
window.__shell = (function (shell) {
  if (!shell) return null;
  return {version: shell.version, os: shell.os, settingsRoute: shell.settingsRoute,
          frozen: Object.isFrozen(shell)};
})(window.ZEVADesktopShell);
)js";

// The platform's own alert component, reduced to a recorder.
constexpr std::string_view kAlertsScript = R"js(
window.__alerts = [];
window.ZEVAAlerts = {
  info: function (text) { window.__alerts.push({kind: "info", text: text}); },
  success: function (text) { window.__alerts.push({kind: "success", text: text}); },
  error: function (text) { window.__alerts.push({kind: "error", text: text}); }
};
)js";

// Each helper logs to window.__log before acting. follow clicks a real anchor so navigation goes
// through link handling; open returns true when window.open gave null; both frame helpers share
// one counter, so ids go frame-1, frame-2 and never repeat. The "<\/script>" spellings keep the
// outer script from ending at that text. The returned object is frozen so page code cannot replace
// the hooks.
constexpr std::string_view kHooksScript = R"js(
window.addEventListener("load", function () { window.__log.push("load"); });
window.__platform = (function () {
  "use strict";
  var frames = 0;
  function follow(href, target) {
    var a = document.createElement("a");
    a.href = href;
    if (target) a.target = target;
    a.textContent = href;
    document.body.appendChild(a);
    window.__log.push("follow " + href);
    a.click();
    return true;
  }
  function open(href) {
    var opened = window.open(href);
    window.__log.push("open " + href + " " + (opened === null ? "null" : "window"));
    return opened === null;
  }
  function srcdocFrame() {
    var frame = document.createElement("iframe");
    frame.id = "frame-" + (++frames);
    frame.srcdoc = "<p>inline</p><script>parent.__log.push('srcdoc ran')<\/script>";
    document.body.appendChild(frame);
    return frame.id;
  }
  function frame(src) {
    var element = document.createElement("iframe");
    element.id = "frame-" + (++frames);
    element.src = src;
    document.body.appendChild(element);
    return element.id;
  }
  function blob() {
    var source = "<!doctype html><title>blob</title><script>window.__log=['blob page']<\/script>";
    var address = URL.createObjectURL(new Blob([source], {type: "text/html"}));
    window.__log.push("blob " + address);
    location.href = address;
    return address;
  }
  return Object.freeze({follow: follow, open: open, srcdocFrame: srcdocFrame, frame: frame,
                        blob: blob});
})();
)js";

std::string menu(Layout layout) {
  switch (layout) {
    // Regular account menu with three entries.
    case Layout::menu_panel:
      return element(
          "nav", {{"class", "zeva-app__menu-panel"}},
          element("a", {{"href", "/notara/profil/"}, {"id", "menu-profile"}}, text("Mon profil")) +
              element("a", {{"href", "/notara/preferences/"}, {"id", "menu-preferences"}},
                      text("Préférences")) +
              element("a", {{"href", "/logout/"}, {"id", "menu-logout"}}, text("Se déconnecter")));
    // A panel with text and no links.
    case Layout::empty_panel:
      return element("nav", {{"class", "zeva-app__menu-panel"}}, text("Compte"));
    // A panel holding a link whose id is the one the desktop server link uses.
    case Layout::own_link:
      return element(
          "nav", {{"class", "zeva-app__menu-panel"}},
          element("a", {{"href", "/cloud/serveur/"}, {"id", "zeva-desktop-server"}},
                  text("Serveur du cloud")) +
              element("a", {{"href", "/logout/"}, {"id", "menu-logout"}}, text("Se déconnecter")));
    // No panel: the header is left empty.
    case Layout::no_panel:
      break;
  }
  return {};
}

std::string links(uint16_t port) {
  const std::string other_host = "https://127.0.0.1:" + std::to_string(port);
  const std::string other_scheme = "http://localhost:" + std::to_string(port);
  std::string out;
  out += link("link-notara", "/notara/", "Mes séances");
  out += link("link-agenda", "/agenda/", "Agenda");
  out += link("link-dashboard", "/dashboard/", "Tableau de bord");
  out += link("link-other-origin", other_host + "/notara/", "Autre origine");
  out += link("link-other-scheme", other_scheme + "/notara/", "Autre schéma");
  out += link("link-mailto", "mailto:secretariat@zeva.example", "Écrire");
  out += link("link-tel", "tel:+33102030405", "Appeler");
  out += link("link-data", "data:text/html,<p>data</p>", "Données");
  out += link("link-settings", "/__zeva_desktop_server_settings__", "Réglages");
  out += link("link-settings-query", "/__zeva_desktop_server_settings__?depuis=page",
              "Réglages (requête)");
  out += link("link-update", "/__zeva_update__/install", "Mettre à jour");
  // Only this link gets a target, so it asks for a new window.
  out += link("link-popup", "/notara/", "Nouvelle fenêtre", "_blank");
  out += link("link-download-named", "/media/telechargements/compte-rendu", "Compte rendu");
  out += link("link-download-unnamed", "/media/telechargements/export", "Export");
  out += link("link-download-space", "/media/telechargements/rapport%20final.pdf", "Rapport final");
  out += link("link-download-broken", "/media/telechargements/coupe.bin", "Fichier coupé");
  return element("ul", {{"id", "links"}}, out);
}

}  // namespace

std::string page_document(Layout layout, std::string_view title, uint16_t port,
                          std::string_view extra_script) {
  Html page{std::string(title)};
  // Order matters: the first script must see the shell before anything else runs, and the caller's
  // script comes last so it can use __alerts and __platform.
  page.head_script(std::string(kFirstScript))
      .head_script(std::string(kAlertsScript))
      .head_script(std::string(kHooksScript));
  if (!extra_script.empty()) page.head_script(std::string(extra_script));
  // The title appears twice, escaped each time: in <title> and as the page heading.
  page.body(element("header", {{"class", "zeva-app__header"}}, menu(layout)))
      .body(element("main", {}, element("h1", {}, text(title)) + links(port)));
  return page.str();
}

}  // namespace test_platform
