/*
 * Shows update notices as a banner inside the application's pages by evaluating a script there.
 * show_notice builds the script with notice_script on the calling thread, then posts
 * show_in_chosen_window to the GUI thread, which evaluates it in a single window. The banner's
 * accept button navigates to the install route. restore_banners re-enables that button in every
 * window after an acceptance has been taken back.
 */
#include "update/notice.h"

#include <nlohmann/json.hpp>

#include "shell/platform.h"

namespace update {
namespace {

// The page may already hold a banner (an earlier notice); the newest wins.
// Every text goes in as textContent, never as markup.
constexpr std::string_view kBannerFunction = R"JS((function (d) {
  var id = "zeva-update-banner";
  var old = document.getElementById(id);
  if (old) old.remove();
  var banner = document.createElement("div");
  banner.id = id;
  banner.setAttribute("role", "alertdialog");
  banner.setAttribute("aria-live", "assertive");
  banner.style.cssText = "position:fixed;right:18px;bottom:18px;z-index:2147483000;" +
    "max-width:400px;padding:16px 18px;border-radius:14px;background:#0b2854;color:#fff;" +
    "font:14px/1.45 system-ui, -apple-system, Segoe UI, sans-serif;" +
    "box-shadow:0 14px 40px rgba(0,0,0,.35);border-left:5px solid #d96a32";
  var heading = document.createElement("strong");
  heading.style.cssText = "display:block;font-size:15px;margin-bottom:4px";
  heading.textContent = d.title;
  var text = document.createElement("div");
  text.style.cssText = "white-space:pre-wrap;opacity:.92;max-height:180px;overflow:auto";
  text.textContent = d.text;
  var row = document.createElement("div");
  row.style.cssText = "display:flex;gap:8px;justify-content:flex-end;margin-top:12px";
  function button(label, primary) {
    var b = document.createElement("button");
    b.type = "button";
    b.style.cssText = "border:0;border-radius:999px;padding:8px 16px;font:inherit;" +
      "font-weight:700;cursor:pointer;" +
      (primary ? "background:#d96a32;color:#fff" : "background:rgba(255,255,255,.14);color:#fff");
    b.textContent = label;
    row.appendChild(b);
    return b;
  }
  var dismiss = button(d.accept ? "Plus tard" : "Fermer", false);
  dismiss.addEventListener("click", function () { banner.remove(); });
  if (d.accept) {
    var accept = button(d.accept, true);
    accept.setAttribute("data-accept", d.accept);
    accept.addEventListener("click", function () {
      accept.disabled = true;
      accept.textContent = "Préparation…";
      window.location.href = d.route;
    });
  } else {
    setTimeout(function () { if (banner.isConnected) banner.remove(); }, 20000);
  }
  banner.appendChild(heading);
  banner.appendChild(text);
  banner.appendChild(row);
  (document.body || document.documentElement).appendChild(banner);
}))JS";

// The accept button as it was before its click.
constexpr std::string_view kRestoreScript = R"JS((function () {
  var banner = document.getElementById("zeva-update-banner");
  var accept = banner && banner.querySelector("button[data-accept]");
  if (!accept) return;
  accept.disabled = false;
  accept.textContent = accept.getAttribute("data-accept");
})();)JS";

// A window whose state cannot be read counts as neither focused nor visible.
bool holds(const std::expected<bool, std::string>& state) {
  // An error result counts the same as false.
  return state && *state;
}

// Focus is preferred over visibility, and within each pass the first window in app.windows() order
// wins.
void show_in_chosen_window(webview::App& app, const std::string& script) {
  webview::Window* chosen = nullptr;
  const std::vector<webview::Window*> windows = app.windows();
  for (webview::Window* window : windows)
    if (holds(window->is_focused())) {
      chosen = window;
      break;
    }
  // The visibility pass runs only when no window reported focus.
  if (!chosen)
    for (webview::Window* window : windows)
      if (holds(window->is_visible())) {
        chosen = window;
        break;
      }
  // With no focused or visible window, nothing is evaluated and the notice is dropped.
  if (chosen) chosen->web_view().eval(script);
}

}  // namespace

std::string_view banner_function() {
  return kBannerFunction;
}

std::string notice_script(const Notice& notice) {
  // ordered_json keeps the keys in the order title, text, accept, route.
  nlohmann::ordered_json data;
  data["title"] = notice.title;
  data["text"] = notice.text;
  // A missing accept label becomes JSON null. The page then shows a single close button and
  // removes the banner after 20 seconds.
  data["accept"] = notice.accept ? nlohmann::ordered_json(*notice.accept) : nullptr;
  data["route"] = std::string(shell::kInstallRoute);
  // Invalid UTF-8 (never expected here) is replaced rather than thrown on.
  const std::string json = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The parenthesised function expression is called at once with the notice data as its argument.
  return std::string(kBannerFunction) + "(" + json + ");";
}

void show_notice(webview::App& app, Notice notice) {
  // The script is built before posting, so the queued task only has to pick a window and evaluate.
  std::string script = notice_script(notice);
  // The script is moved into the task and lives as long as it does. `app` is captured by reference
  // and must outlive the posted task.
  app.post_to_gui([&app, script = std::move(script)] { show_in_chosen_window(app, script); });
}

void restore_banners(webview::App& app) {
  // Runs in every window; where no banner or accept button exists, the script returns without
  // changes.
  for (webview::Window* window : app.windows())
    window->web_view().eval(std::string(kRestoreScript));
}

void show_notice(webview::App& app, std::string title, std::string text,
                 std::optional<std::string> accept) {
  // Packs the separate fields into a Notice and delegates.
  show_notice(app, Notice{std::move(title), std::move(text), std::move(accept)});
}

}  // namespace update
