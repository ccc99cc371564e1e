#include "app/local_window.h"

#include "config/config.h"
#include "shell/platform.h"

namespace app {

webview::WindowSpec local_window_spec(shell::Context& context) {
  webview::WindowSpec spec;
  spec.label = std::string(shell::kLocalLabel);
  spec.title = std::string(config::kProductName);
  spec.url = std::string(config::kLocalIndexUrl);
  spec.inner = {980, 680};
  spec.min_inner = {420, 560};
  spec.command_bridge = true;
  spec.navigation = [&context](const url::Url& target, webview::Frame, webview::Started) {
    return on_local_navigation(context, target);
  };
  return spec;
}

bool on_local_navigation(shell::Context& context, const url::Url& target) {
  if (target.path() == shell::kInstallRoute) {
    context.start_install();
    return false;
  }
  // Nothing but the embedded screen is ever shown here (a dropped link
  // included): another page would get the local commands.
  return target.scheme() == config::kAssetScheme;
}

bool on_local_close(shell::Context& context) {
  if (context.app.window(shell::kMainLabel) == nullptr) return true;
  if (auto* local = context.app.window(shell::kLocalLabel)) (void)local->hide();
  return false;
}

}  // namespace app
