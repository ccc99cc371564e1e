// The way back to the local window from any platform page: a "Connexion
// serveur…" link to the reserved settings route, which the application
// intercepts. Runs at document start in every page of a platform window.
(function () {
  "use strict";

  var LINK_ID = "zeva-desktop-server";
  var FALLBACK_ROUTE = "/__zeva_desktop_server_settings__";
  var FLOATING_STYLE =
    "position:fixed;right:12px;bottom:12px;z-index:2000;border:1px solid #cbd0dd;" +
    "border-radius:20px;padding:6px 12px;color:#0b2545;background:#fff;" +
    "font:600 12px system-ui;text-decoration:none";

  var shell = window.ZEVADesktopShell;
  var route =
    shell && typeof shell.settingsRoute === "string" && shell.settingsRoute !== ""
      ? shell.settingsRoute
      : FALLBACK_ROUTE;

  function mount() {
    if (document.getElementById(LINK_ID)) return;

    var link = document.createElement("a");
    link.id = LINK_ID;
    link.href = route;
    link.textContent = "Connexion serveur\u2026";

    // Inside the account menu when the page has one, before its last item.
    var panel = document.querySelector(".zeva-app__menu-panel");
    if (panel) {
      var last = panel.lastElementChild;
      if (last) {
        panel.insertBefore(link, last);
      } else {
        panel.appendChild(link);
      }
      return;
    }

    // Pages without the menu (sign-in, errors): a small floating button.
    if (!document.body) return;
    link.setAttribute("style", FLOATING_STYLE);
    document.body.appendChild(link);
  }

  if (document.readyState === "complete") {
    mount();
  } else {
    window.addEventListener("load", mount, { once: true });
  }
})();
