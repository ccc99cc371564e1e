#include "app/zoom.h"

#include <algorithm>
#include <cmath>

#include "attention/attention.h"
#include "settings/settings.h"
#include "shell/platform.h"

namespace app {

double next_zoom(double current, ZoomMode mode) {
  const double factor = mode ? std::round((current + *mode) * 10.0) / 10.0 : 1.0;
  return std::clamp(factor, kZoomMin, kZoomMax);
}

std::string zoom_notice(double factor) {
  return "Zoom : " + std::to_string(std::lround(factor * 100.0)) + " %";
}

void apply_zoom(shell::Context& context, ZoomMode mode) {
  double factor = 1.0;
  {
    auto settings = context.state.settings.lock();
    if (!settings) return;  // lock broken: settings::kLockBroken, not shown here
    factor = next_zoom((*settings)->window.zoom, mode);
    (*settings)->window.zoom = factor;
    // The lock is held across the write; a failed write keeps the factor in
    // memory only and leaves the windows as they are.
    if (!settings::save_settings(context.state.config_dir, **settings)) return;
  }

  for (webview::Window* window : context.app.windows()) {
    const std::string& label = window->label();
    if (label == shell::kMainLabel || label.starts_with("popup-"))
      (void)window->web_view().set_zoom(factor);
  }
  if (webview::Window* main = context.app.window(shell::kMainLabel))
    attention::page_alert(main->web_view(), "info", zoom_notice(factor));
}

}  // namespace app
