#include "app/launcher_window.h"

#include "config/config.h"
#include "shell/notice_page.h"
#include "shell/platform.h"

namespace app {

namespace {

// The launcher after its screen stopped again and again: the way to try once more.
std::string launcher_stopped_page() {
  return shell::notice_page(
      {.title = std::string(config::kProductName),
       .badge = "Écran arrêté",
       .heading = "L’écran d’accueil s’est arrêté",
       .paragraphs = {{"zeva-page-stopped",
                       "Il s’est arrêté plusieurs fois de suite. Vos serveurs et vos réglages "
                       "sont conservés. Si cela se reproduit, quittez ZEVA Notara et "
                       "relancez-le."}},
       .links = {{"zeva-reload", std::string(config::kLauncherIndexUrl), "Recharger", true}}});
}

}  // namespace

webview::WindowSpec launcher_window_spec(shell::Context& context) {
  webview::WindowSpec spec;
  spec.label = std::string(shell::kLauncherLabel);
  spec.title = std::string(config::kProductName);
  spec.url = std::string(config::kLauncherIndexUrl);
  spec.inner = {980, 680};
  spec.min_inner = {420, 560};
  spec.command_bridge = true;
  // It holds nothing of the user's: it comes back by itself, a few times.
  spec.revival = {.reloads = 3, .within = std::chrono::seconds(120)};
  spec.stopped_page = [](const url::Url&) { return launcher_stopped_page(); };
  spec.navigation = [&context](const url::Url& target, webview::Frame, webview::Started) {
    return on_launcher_navigation(context, target);
  };
  return spec;
}

bool on_launcher_navigation(shell::Context& context, const url::Url& target) {
  if (target.path() == shell::kInstallRoute) {
    context.start_install();
    return false;
  }
  // Nothing but the embedded screen is ever shown here (a dropped link
  // included): another page would get the local commands.
  return target.scheme() == config::kAssetScheme;
}

bool on_launcher_close(shell::Context& context) {
  if (context.app.window(shell::kMainLabel) == nullptr) return true;
  if (auto* local = context.app.window(shell::kLauncherLabel)) (void)local->hide();
  return false;
}

}  // namespace app
