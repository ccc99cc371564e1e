#include "shell/popups.h"

#include <string>

#include "config/config.h"
#include "shell/navigation.h"
#include "shell/platform.h"

namespace shell {

namespace {
constexpr webview::Size kPopupSize{1200, 800};
constexpr webview::Size kPopupMinimum{640, 480};
}  // namespace

void on_platform_new_window(Context& context, const url::Origin& server, const url::Url& target,
                            std::shared_ptr<Pace> pace, webview::Started started) {
  // Popups that open popups share one pace: they cannot multiply.
  if (pace && !pace->admit(started)) return;
  // The reserved routes have no platform path, so they never open a popup.
  if (target.origin() == server && is_platform_path(target.path())) {
    // Never build a window inside the engine's request callback.
    context.app.run_task(
        [&context, target, server, pace] { open_popup(context, target, server, pace); });
    return;
  }
  open_external(context.app, target);
}

void open_popup(Context& context, const url::Url& target, const url::Origin& server,
                std::shared_ptr<Pace> pace) {
  // One atomic step: simultaneous requests get distinct labels, and a number
  // is spent even when its window fails to build.
  const uint64_t number = context.state.popup_counter.fetch_add(1) + 1;
  std::string label = "popup-" + std::to_string(number);
  const double zoom = settings::settings_snapshot(context.state.settings).window.zoom;

  // Only the GUI thread touches windows.
  context.app.post_to_gui([&context, label = std::move(label), page = target.href(), server, zoom,
                           pace = std::move(pace)]() mutable {
    webview::WindowSpec spec =
        build_page_window(context, std::move(label), std::move(page), server, std::move(pace));
    spec.title = config::kProductName;
    spec.inner = kPopupSize;
    spec.min_inner = kPopupMinimum;
    auto created = context.app.create_window(std::move(spec));
    if (!created) return;  // nothing to tell anyone: the popup is simply not shown
    (void)(*created)->web_view().set_zoom(zoom);
  });
}

}  // namespace shell
